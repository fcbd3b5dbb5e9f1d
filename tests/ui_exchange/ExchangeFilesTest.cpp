/*
 * Writes and reads real files in a temporary folder per test and looks at the results both as raw
 * bytes and through readConfigurationFile. Failures come back as results, so a refused write is
 * checked together with what it left on disk. Undoing a write needs an order: keep the file,
 * write, then restore while the KeptFile still lives; without the restore the write stands.
 */
#include <gtest/gtest.h>

#include "ExchangeTestSupport.h"
#include "TestSupport.h"
#include "../model/ModelTestSupport.h"

#include "ui/exchange/ExchangeFiles.h"

#include <unistd.h>

using namespace zentrel::ui::exchange;
using zentrel::test::TempFolder;

TEST (ExchangeFiles, WritesCrLfLinesThatReadBackUnchanged)
{
    TempFolder temp;
    auto file = temp.file ("other.json");
    // The file has to exist first: writeConfigurationFile fails on one that is not there, as the
    // next test shows.
    file.replaceWithText ("{}");
    auto config = zentrel::test::exchange::show ({ zentrel::test::exchange::page ("A", 2, 2, { "/m/a.wav" }) });

    ASSERT_TRUE (writeConfigurationFile (file, config).wasOk());
    juce::MemoryBlock first;
    ASSERT_TRUE (file.loadFileAsData (first));
    const auto text = first.toString();
    EXPECT_TRUE (text.contains ("\r\n"));
    for (int i = 0; i < text.length(); ++i)
    {
        if (text[i] == '\n')
        {
            ASSERT_EQ ('\r', text[i - 1]) << "no bare line feed at " << i;
        }
    }

    ASSERT_TRUE (writeConfigurationFile (file, config).wasOk());
    juce::MemoryBlock second;
    ASSERT_TRUE (file.loadFileAsData (second));
    EXPECT_EQ (first, second) << "a file written twice is byte-identical";

    auto loaded = readConfigurationFile (file);
    ASSERT_TRUE (loaded.ok);
    // Both trees are turned into text because comparing the vars would compare the identity of
    // their objects, not their content.
    EXPECT_EQ (juce::JSON::toString (config), juce::JSON::toString (loaded.configuration));
    EXPECT_EQ ("kept", loaded.configuration["customKey"].toString());

    // The bare \n gains a \r, the existing pair is not doubled, and the lone \r before d is left
    // alone.
    EXPECT_EQ ("a\r\nb\r\nc\rd", withCrLf ("a\nb\r\nc\rd"));
}

TEST (ExchangeFiles, AFailedWriteLeavesTheFileAsItWas)
{
    TempFolder temp;
    auto file = temp.file ("other.json");
    file.replaceWithText ("the operator's show");
    // The show must come to more than the 1024 bytes allowed below, or the write would succeed.
    auto big = zentrel::test::exchange::show ({ zentrel::test::exchange::page ("A", 8, 8, { "/m/a.wav" }) });
    {
        zentrel::test::FileSizeLimit limit (1024);   // as on a full disk
        EXPECT_TRUE (writeConfigurationFile (file, big).failed());
    }
    EXPECT_EQ ("the operator's show", file.loadFileAsString());
    // The one entry is the show file itself, so this count has to come before the locked folder is
    // added.
    EXPECT_EQ (1, temp.folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*").size())
        << "no temporary file is left behind";

    // A file that went away since it was loaded is not written anew.
    auto gone = temp.file ("gone.json");
    EXPECT_TRUE (writeConfigurationFile (gone, big).failed());
    EXPECT_FALSE (gone.exists());

    // Root is not held back by permission bits, so the write would not fail there.
    if (::geteuid() != 0)
    {
        auto locked = temp.file ("locked");
        locked.createDirectory();
        auto inside = locked.getChildFile ("show.json");
        inside.replaceWithText ("kept");
        // Not recursive: the folder loses its write permission while the file in it stays
        // writable. Overwriting in place would succeed, so the failure shows that a write has to
        // change the folder's entries.
        locked.setReadOnly (true, false);
        EXPECT_TRUE (writeConfigurationFile (inside, big).failed());
        EXPECT_EQ ("kept", inside.loadFileAsString());
        // Without write permission on the folder, its contents could not be removed afterwards.
        locked.setReadOnly (false, false);
    }
}

// A write undone puts back the very file that was there (through a link, the link's target),
// and neither a write kept nor one undone leaves a second name behind.
TEST (ExchangeFiles, AKeptFileIsPutBackAsItWas)
{
    using zentrel::test::exchange::namesIn;
    TempFolder temp;
    const auto shows = temp.file ("shows");
    shows.createDirectory();
    const auto file = shows.getChildFile ("other.json");
    // Passing nullptr as the line ending keeps the bare \n, where the default would store \r\n. A
    // restore that wrote the configuration anew, instead of bringing back the old bytes, would be
    // noticed.
    file.replaceWithText ("{\"pages\": []}\n", false, false, nullptr);   // not as the dialog writes it
    const auto link = temp.file ("link.json");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    const auto config = zentrel::test::exchange::show ({ zentrel::test::exchange::page ("A", 1, 1) });

    // Written under both names but read through the target, so the second round shows that a write
    // to the link reaches the file behind it.
    for (const auto& named : { file, link })
    {
        {
            KeptFile asItWas;
            ASSERT_TRUE (asItWas.keep (named).wasOk());
            ASSERT_TRUE (writeConfigurationFile (named, config).wasOk());
            EXPECT_EQ (1, zentrel::test::exchange::numPages (readConfigurationFile (file).configuration));
            ASSERT_TRUE (asItWas.restore().wasOk());
        }
        // Checked after the block, when the KeptFile is gone, so a second name it left behind
        // would show.
        EXPECT_EQ ("{\"pages\": []}\n", file.loadFileAsString());
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (juce::StringArray ({ "other.json" }), namesIn (shows));
    }

    {
        KeptFile notNeeded;
        ASSERT_TRUE (notNeeded.keep (file).wasOk());
        ASSERT_TRUE (writeConfigurationFile (file, config).wasOk());
    }
    EXPECT_EQ (1, zentrel::test::exchange::numPages (readConfigurationFile (file).configuration)) << "a write kept stays";
    EXPECT_EQ (juce::StringArray ({ "other.json" }), namesIn (shows));
    EXPECT_TRUE (KeptFile().keep (shows.getChildFile ("missing.json")).failed());
}

TEST (ExchangeFiles, ReadingRefusesWhatIsNoConfiguration)
{
    TempFolder temp;
    struct Case { const char* name; const char* content; bool ok; };
    // A bare number or an array is accepted, null is not. 1e999 is beyond the range of a double
    // and becomes infinite, while 1e308 still fits below the largest, about 1.8e308.
    const Case cases[] = {
        { "valid.json", R"({"pages": []})", true },
        { "array.json", "[1, 2]", true },
        { "number.json", "42", true },
        { "null.json", "null", false },
        { "infinite.json", "1e999", false },
        { "infinite-behind-a-huge-exponent.json", "-3000000000000e40000z0000}u=[]", false },
        { "large-but-finite.json", "1e308", true },
        { "broken.json", "{\"pages\": [", false },
        { "empty.json", "", false },
    };
    for (const auto& c : cases)
    {
        auto f = temp.file (c.name);
        f.replaceWithText (c.content);
        EXPECT_EQ (c.ok, readConfigurationFile (f).ok) << c.name;
    }
    EXPECT_FALSE (readConfigurationFile (temp.file ("missing.json")).ok);
    EXPECT_FALSE (readConfigurationFile (temp.folder).ok);
}

// The other show file is outside input: nesting too deep for the framework's parser (it recurses
// once per level and overflowed the stack on 300,000 levels) is refused, also where it hides from
// a check that reads the bytes differently from the parser (behind a single-quoted string holding
// a double quote, or written as the over-long two-byte form of '[').
TEST (ExchangeFiles, DeeplyNestedFilesAreRefusedNotParsed)
{
    TempFolder temp;
    auto nested = [] (int depth, const std::string& open = "[", const std::string& close = "]")
    {
        std::string text;
        for (int i = 0; i < depth; ++i) text += open;
        for (int i = 0; i < depth; ++i) text += close;
        return text;
    };
    const std::string overlongBracket = "\xc1\x9b";
    struct Case { const char* name; std::string content; bool ok; };
    // 64 levels pass and 65 do not. Brackets inside a string are no levels, so the last case has a
    // depth of one and is accepted.
    const Case cases[] = {
        { "deep-arrays.json", nested (300000), false },
        { "deep-objects.json", nested (300000, "{\"a\":", "}"), false },
        { "at-the-limit.json", nested (64), true },
        { "one-beyond.json", nested (65), false },
        { "behind-a-quote.json", "['\"', " + nested (300000) + ", '\"']", false },
        { "over-long.json", "[" + nested (300000, overlongBracket, "") + "]", false },
        { "a-single-quoted-value.json", "{\"a\": 'it\"s [['}", true },
    };
    for (const auto& c : cases)
    {
        auto f = temp.file (c.name);
        // Written as raw bytes with their length, since a conversion through juce::String could
        // change the over-long form.
        ASSERT_TRUE (f.replaceWithData (c.content.data(), c.content.size()));
        EXPECT_EQ (c.ok, readConfigurationFile (f).ok) << c.name;
    }
}

TEST (ExchangeFiles, SameFileUnderAnotherName)
{
    TempFolder temp;
    auto file = temp.file ("show.json");
    file.replaceWithText ("{}");
    auto link = temp.file ("link.json");
    ASSERT_TRUE (file.createSymbolicLink (link, true));
    // The folder has to exist for a path through sub/.. to be resolved by the file system.
    temp.file ("sub").createDirectory();

    EXPECT_TRUE (isSameFile (file, file));
    EXPECT_TRUE (isSameFile (file, link));
    EXPECT_TRUE (isSameFile (juce::File (temp.folder.getFullPathName() + "/sub/../show.json"), file));
    auto other = temp.file ("other.json");
    // The same content as show.json, so equal bytes alone must not count as the same file.
    other.replaceWithText ("{}");
    EXPECT_FALSE (isSameFile (file, other));
    EXPECT_FALSE (isSameFile (file, juce::File()));
}
