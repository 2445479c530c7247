// Test support: a fixture with a fresh, short scratch directory for each
// test, removed afterwards, and the file helpers the tests share.
#ifndef SCRATCH_DIRECTORY_H
#define SCRATCH_DIRECTORY_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

class ScratchDirectoryTest : public testing::Test {
protected:
    std::string directory;

    void SetUp() override
    {
        // Short, so that every path fits the program's 49-character file names.
        char pattern[] = "/tmp/gbXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }

    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string path(const std::string &name) const { return directory + "/" + name; }

    void writeFile(const std::string &name, const std::string &content) const
    {
        std::ofstream(path(name), std::ios::binary) << content;
    }

    // The names in the directory, hidden ones included.
    std::set<std::string> entries() const
    {
        std::set<std::string> names;
        for (const auto &entry : std::filesystem::directory_iterator(directory))
            names.insert(entry.path().filename().string());
        return names;
    }

    std::string fileContent(const std::string &name) const
    {
        std::ifstream in(path(name), std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
};

#endif
