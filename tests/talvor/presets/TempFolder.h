/*
 * Test helpers for the preset tests. TempFolder makes a unique folder with mkdtemp when it is
 * built and deletes it, with everything in it, when it is destroyed; the free functions write,
 * read and list files inside such a folder.
 */
#pragma once

// A fresh folder under the system's temporary folder, removed with everything in it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace talvor::presets::testing
{

class TempFolder
{
public:
    TempFolder()
    {
        std::error_code ec;
        // If the temporary folder cannot be found, ec is set and the empty path leaves a pattern
        // relative to the working folder.
        auto pattern = (std::filesystem::temp_directory_path (ec) / "talvor-presets-XXXXXX").string();
        // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, null-terminated
        // buffer rather than the string's own data.
        std::vector<char> buffer (pattern.begin(), pattern.end());
        buffer.push_back ('\0');
        // On failure root stays empty, and the destructor checks for that before removing
        // anything.
        if (::mkdtemp (buffer.data()) == nullptr)
            ADD_FAILURE() << "mkdtemp failed for " << pattern;
        else
            root = buffer.data();
    }

    ~TempFolder()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (! root.empty())
            std::filesystem::remove_all (root, ec);
    }

    // Copies are refused so that two objects never remove the same folder.
    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::string str() const { return root.string(); }
    std::filesystem::path operator/ (const std::string& child) const { return root / child; }

private:
    std::filesystem::path root;
};

inline void writeFile (const std::filesystem::path& file, const std::string& bytes)
{
    // Missing parent folders are made first; this overload throws if it cannot make them.
    std::filesystem::create_directories (file.parent_path());
    std::ofstream out (file, std::ios::binary | std::ios::trunc);
    out.write (bytes.data(), static_cast<std::streamsize> (bytes.size()));
    // ASSERT_TRUE inside a void helper returns only from this function, not from the calling test.
    ASSERT_TRUE (out.good()) << file;
}

inline std::string readFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    // A missing or unreadable file yields an empty string, since the stream iterator then starts
    // at its end.
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
}

inline std::vector<std::string> fileNamesIn (const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // On an error the iterator is the end iterator, so a missing folder gives an empty list.
    for (const auto& entry : std::filesystem::directory_iterator (folder, ec))
        names.push_back (entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make comparisons stable.
    std::sort (names.begin(), names.end());
    return names;
}

} // namespace talvor::presets::testing
