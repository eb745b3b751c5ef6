// Where output files land: real folders under a temporary working folder that
// stands in for the device's root.

#include "output/output_file.h"
#include "tests/output/output_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string NAME = "20090830_133309L.gpx";

struct PlacementCase {
    const char* what;
    std::vector<std::string> folders;   // made before the call
    std::vector<std::string> files;     // regular files made before the call
    std::string expected;               // where the new file lands; empty: no file
};

// The places are tried in a fixed order: "SD-MMC Card", "SD-MMCard", "Speicherkarte", then the
// root. A place that is missing or refuses the create passes the search on, but a place that
// already holds the name ends it with no file at all. So a name taken on the first card gives null
// even when the second card is free.
const PlacementCase PLACEMENT_CASES[] = {
    {"no card folder: the root", {}, {}, NAME},
    {"first card folder", {"SD-MMC Card"}, {}, "SD-MMC Card/" + NAME},
    {"second card folder alone", {"SD-MMCard"}, {}, "SD-MMCard/" + NAME},
    {"third card folder alone", {"Speicherkarte"}, {}, "Speicherkarte/" + NAME},
    {"all card folders: the first", {"SD-MMC Card", "SD-MMCard", "Speicherkarte"}, {}, "SD-MMC Card/" + NAME},
    {"second and third: the second", {"SD-MMCard", "Speicherkarte"}, {}, "SD-MMCard/" + NAME},
    {"file on the first card: none, though the others would take it",
        {"SD-MMC Card", "SD-MMCard", "Speicherkarte"}, {"SD-MMC Card/" + NAME}, ""},
    {"file on the second card, first card missing: none", {"SD-MMCard", "Speicherkarte"}, {"SD-MMCard/" + NAME},
        ""},
    {"file in the root, no card: none", {}, {NAME}, ""},
    {"file only in the root, first card present: on the card", {"SD-MMC Card"}, {NAME}, "SD-MMC Card/" + NAME},
    {"file on a later card is never looked at once the first card takes it", {"SD-MMC Card", "SD-MMCard"},
        {"SD-MMCard/" + NAME, "Speicherkarte"}, "SD-MMC Card/" + NAME},
    // A plain file where the card folder should be refuses every create in
    // it, as a read-only card does, and does so even for root.
    {"first card refuses: the second", {"SD-MMCard"}, {"SD-MMC Card"}, "SD-MMCard/" + NAME},
    {"first two cards refuse: the third", {"Speicherkarte"}, {"SD-MMC Card", "SD-MMCard"},
        "Speicherkarte/" + NAME},
    {"every card refuses: the root", {}, {"SD-MMC Card", "SD-MMCard", "Speicherkarte"}, NAME},
    {"a folder of that name on the card counts as a file there: none", {"SD-MMC Card", "SD-MMC Card/" + NAME},
        {}, ""},
};

// The text contains the file's own path, so an overwritten or exchanged file is noticed.
std::string oldContent(const std::string& path)
{
    return "old content of " + path + "\n";
}

// The member root changes the working folder before SetUp runs. If that failed, the assertion ends
// the test before its body can create relative paths in the real working folder.
class OutputFile : public ::testing::Test {
protected:
    WorkingDirScope root;
    void SetUp() override { ASSERT_TRUE(root.ok()); }
};

TEST_F(OutputFile, PlacementRules)
{
    // The output folder is the argument; the working folder (root) stays empty.
    for (const PlacementCase& c : PLACEMENT_CASES) {
        SCOPED_TRACE(c.what);
        // A fresh folder for each case, removed at the end of the round, so no case sees files of
        // another.
        TempDir caseRoot;
        // Folders come before files because some files lie inside them, and are made in list
        // order, so a parent must be listed before its child.
        for (const std::string& folder : c.folders)
            ASSERT_EQ(mkdir(caseRoot.file(folder).c_str(), 0755), 0) << folder;
        for (const std::string& file : c.files)
            writeFile(caseRoot.file(file), oldContent(file));

        // The stale value shows that the path is set to empty when no file is created.
        std::string path = "stale";
        std::FILE* created = openOutputFile(caseRoot.path(), NAME, &path);

        EXPECT_EQ(path, c.expected.empty() ? "" : caseRoot.file(c.expected));
        std::vector<std::string> expectedFiles = c.files;
        if (c.expected.empty()) {
            EXPECT_EQ(created, nullptr);
        } else {
            ASSERT_NE(created, nullptr);
            // Writing through the stream and reading back by path ties the two together. The
            // stream must be closed first, or the text could still sit in its buffer.
            std::fputs("new\n", created);
            std::fclose(created);
            EXPECT_EQ(readFile(caseRoot.file(c.expected)), "new\n");
            expectedFiles.push_back(c.expected);
        }
        // filesBelow returns sorted paths, so the expected list needs the same order.
        std::sort(expectedFiles.begin(), expectedFiles.end());
        // Comparing the whole tree also catches an extra file left at a place that was tried and
        // given up.
        EXPECT_EQ(filesBelow(caseRoot.path()), expectedFiles);
        for (const std::string& file : c.files)
            EXPECT_EQ(readFile(caseRoot.file(file)), oldContent(file)) << file;
        EXPECT_TRUE(filesBelow(".").empty());
    }
}

TEST_F(OutputFile, ReadOnlyCardFolderPassesToTheNextLocation)
{
    // Permission bits don't stop root, so the refusal this test depends on would not happen.
    if (geteuid() == 0 || access(".", W_OK) != 0)
        GTEST_SKIP() << "root writes into read-only folders; the plain-file cases of PlacementRules stand in";
    ASSERT_EQ(mkdir("SD-MMC Card", 0555), 0);
    // Makes sure the folder really refuses writing before the result is read as a fallback.
    ASSERT_NE(access("SD-MMC Card", W_OK), 0);
    // An empty folder argument means the working folder, and the path argument may be left out.
    std::FILE* created = openOutputFile("", NAME);
    ASSERT_NE(created, nullptr);
    std::fclose(created);
    EXPECT_EQ(filesBelow("."), std::vector<std::string> {NAME});
}

TEST_F(OutputFile, SecondCallWithTheSameNameLeavesTheFirstFileAlone)
{
    std::FILE* first = openOutputFile("", NAME);
    ASSERT_NE(first, nullptr);
    std::fputs("first\n", first);
    std::fclose(first);

    // A taken name gives null, with no second attempt elsewhere or under another name.
    EXPECT_EQ(openOutputFile("", NAME), nullptr);
    EXPECT_EQ(readFile(NAME), "first\n");
    EXPECT_EQ(filesBelow("."), std::vector<std::string> {NAME});
}

TEST_F(OutputFile, DifferentNamesLandInTheSameLocation)
{
    ASSERT_EQ(mkdir("SD-MMCard", 0755), 0);
    // The first file on the card must not push the second to another place, because only an equal
    // name blocks.
    for (const char* name : {"20090830_133309T.gpx", "20090830_140000T.gpx"}) {
        std::FILE* file = openOutputFile("", name);
        ASSERT_NE(file, nullptr) << name;
        std::fclose(file);
    }
    EXPECT_EQ(filesBelow("."),
        (std::vector<std::string> {"SD-MMCard/20090830_133309T.gpx", "SD-MMCard/20090830_140000T.gpx"}));
}

TEST_F(OutputFile, LinkAtTheLocationIsNotFollowed)
{
    // A dangling link of that name must not create its target somewhere else.
    ASSERT_EQ(mkdir("SD-MMC Card", 0755), 0);
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    // A link's target is resolved from the folder holding the link, so this one points into
    // "elsewhere" beside the card folder. The link itself counts as a taken name, hence null and
    // no fallback to the root.
    ASSERT_EQ(symlink("../elsewhere/target", ("SD-MMC Card/" + NAME).c_str()), 0);
    EXPECT_EQ(openOutputFile("", NAME), nullptr);
    EXPECT_TRUE(listDir("elsewhere").empty());
}

TEST_F(OutputFile, NameTheFileSystemRefusesCreatesNothing)
{
    ASSERT_EQ(mkdir("SD-MMC Card", 0755), 0);
    // One byte more than the 255 that common file systems allow for a name.
    std::string tooLong(256, 'b');
    EXPECT_EQ(openOutputFile("", tooLong), nullptr);
    // Joined to the root, this name would lead into the existing card folder and create x there,
    // so a name with a slash must be refused before the fallback reaches the root.
    EXPECT_EQ(openOutputFile("", "SD-MMC Card/x"), nullptr);
    EXPECT_TRUE(filesBelow(".").empty());
}

TEST_F(OutputFile, EmptyNameIsRefused)
{
    EXPECT_EQ(openOutputFile("", ""), nullptr);
    EXPECT_TRUE(filesBelow(".").empty());
}

TEST_F(OutputFile, FileExists)
{
    ASSERT_EQ(mkdir("SD-MMC Card", 0755), 0);
    writeFile("SD-MMC Card/there.txt", "x");
    writeFile("empty.txt", "");
    // An empty file exists too, and a path through a missing folder is simply false.
    const struct {
        const char* path;
        bool exists;
    } cases[] = {
        {"SD-MMC Card/there.txt", true},
        {"empty.txt", true},
        {"missing.txt", false},
        {"SD-MMCard/there.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileExists(c.path), c.exists) << c.path;
    // The question must not truncate or change the file.
    EXPECT_EQ(readFile("SD-MMC Card/there.txt"), "x");
}

} // namespace
