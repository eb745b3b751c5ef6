/*
 * Runs Chromium as a child process, one per call, and reads the results from its output. Both ways
 * in build the same argument list on a fresh temporary profile, add their own switches with the
 * address last, and hand it to runCommand. With --dump-dom the page comes back on stdout and the
 * console messages on stderr, and the root attributes and script errors are picked out of these
 * texts. The calls share no state, but chromiumPath must have found a browser before either is
 * used.
 */
#include "tests/map/browser_run.h"

#include "tests/cli/command_run.h"
#include "tests/support/test_support.h"

#include <cstdlib>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace {

// Real milliseconds, unlike the virtual-time budget, so a page that stalls the virtual clock is
// still ended.
constexpr int BROWSER_TIMEOUT_MS = 60000;

std::vector<std::string> commonArguments(const std::string& profile)
{
    return { "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--no-default-browser-check",
        "--disable-extensions", "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--disable-default-apps", "--user-data-dir=" + profile, "--enable-logging=stderr", "--v=0" };
}

std::map<std::string, std::string> rootAttributes(const std::string& dom)
{
    std::map<std::string, std::string> attributes;
    std::smatch tag;
    if (!std::regex_search(dom, tag, std::regex("<html([^>]*)>")))
        return attributes;
    // Kept in a variable because the regex iterators point into it. From <html lang="en"
    // data-lines="4"> it holds the two attributes, which become lang = en and data-lines = 4.
    std::string inside = tag[1].str();
    static const std::regex ATTRIBUTE("([a-z-]+)=\"([^\"]*)\"");
    for (auto it = std::sregex_iterator(inside.begin(), inside.end(), ATTRIBUTE); it != std::sregex_iterator(); ++it)
        attributes[(*it)[1].str()] = (*it)[2].str();
    return attributes;
}

std::vector<std::string> scriptErrorsOf(const std::string& log)
{
    std::vector<std::string> errors;
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        bool console = line.find("CONSOLE") != std::string::npos;
        bool uncaught = line.find("Uncaught") != std::string::npos;
        // A missing tile is the network's business, not a script error.
        bool resource = line.find("Failed to load resource") != std::string::npos;
        // "rror" matches both "Error" and "error". An "Uncaught" line counts whatever else it
        // says; a console line counts only if it names an error and is not a failed resource.
        if (uncaught || (console && !resource && line.find("rror") != std::string::npos))
            errors.push_back(line);
    }
    return errors;
}

} // namespace

std::string chromiumPath(std::string* why)
{
    const char* given = std::getenv("HOVI_CHROMIUM");
    // A variable set to nothing counts as unset. A path given here is returned without a look at
    // the file, and *why is left alone.
    if (given && *given)
        return given;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        std::string candidate = folder + "/chromium";
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    *why = "chromium is not installed (apt-get install chromium): the map page tests in a browser are skipped";
    return "";
}

BrowserPage openInBrowser(const std::string& address, int budgetMs)
{
    BrowserPage page;
    std::string why;
    TempDir profile;
    std::vector<std::string> argv { chromiumPath(&why) };
    for (const std::string& argument : commonArguments(profile.path()))
        argv.push_back(argument);
    argv.push_back("--virtual-time-budget=" + std::to_string(budgetMs));
    argv.push_back("--dump-dom");
    argv.push_back(address);
    CommandRun run = runCommand(argv, { "HOME=" + profile.path() }, "", ErrorsTo::PIPE, BROWSER_TIMEOUT_MS);
    page.log = run.err;
    page.dom = run.out;
    // An exit code of 0 is not enough: the output must also hold a root element. The other fields
    // are filled either way, so a failing test can print the log.
    page.ran = run.exitCode == 0 && run.out.find("<html") != std::string::npos;
    page.root = rootAttributes(run.out);
    page.scriptErrors = scriptErrorsOf(run.err);
    return page;
}

bool screenshotInBrowser(const std::string& address, const std::string& png, int width, int height)
{
    std::string why;
    TempDir profile;
    std::vector<std::string> argv { chromiumPath(&why) };
    for (const std::string& argument : commonArguments(profile.path()))
        argv.push_back(argument);
    argv.push_back("--virtual-time-budget=5000");
    argv.push_back("--hide-scrollbars");
    argv.push_back("--window-size=" + std::to_string(width) + "," + std::to_string(height));
    argv.push_back("--screenshot=" + png);
    argv.push_back(address);
    CommandRun run = runCommand(argv, { "HOME=" + profile.path() }, "", ErrorsTo::PIPE, BROWSER_TIMEOUT_MS);
    return run.exitCode == 0;
}
