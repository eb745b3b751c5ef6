#pragma once
// Headless Chromium for the map page tests: opens an address, lets the page
// load and draw (in virtual time), and gives back the page's DOM, the root
// element's attributes (what the page says it drew) and the script errors
// from the console. Every run is bounded: a page that blocks ends with it.

#include <map>
#include <string>
#include <vector>

struct BrowserPage {
    bool ran = false;                          // the browser gave a DOM
    std::string dom;
    std::map<std::string, std::string> root;   // attributes of <html>
    std::vector<std::string> scriptErrors;     // "Uncaught ..." and console errors
    std::string log;                           // all it wrote to stderr
};

// The browser to run: $HOVI_CHROMIUM, else chromium on the PATH; empty when
// there is none, with the reason in *why.
std::string chromiumPath(std::string* why);

// Opens address; budgetMs of virtual time for loading and drawing.
// With screenshot, a PNG of width x height goes there instead of the DOM.
BrowserPage openInBrowser(const std::string& address, int budgetMs = 3000);
bool screenshotInBrowser(const std::string& address, const std::string& png, int width, int height);

// Chromium is needed: in CI (CI set) its absence fails the test, elsewhere
// the test is skipped with the reason printed.
#define REQUIRE_CHROMIUM()                                                                            \
    do {                                                                                              \
        std::string whyNot_;                                                                          \
        if (chromiumPath(&whyNot_).empty()) {                                                         \
            if (std::getenv("CI"))                                                                    \
                FAIL() << whyNot_;                                                                    \
            GTEST_SKIP() << whyNot_;                                                                  \
        }                                                                                             \
    } while (0)
