/*
 * Runs the archive tool: RunGxpk answers help first, picks the command by its first word, parses
 * the remaining words against that command's option set, and dispatches to Build, List, Cat or
 * KeyGen. Each command returns an exit status: 0 when done, 1 after writing a failure to err, and
 * 2 through Usage for wrong usage. Build collects the folder, gives every member a random
 * scrambling key, then lays out and writes the archive, which needs the key's private half. List
 * and Cat open the archive through OpenArchive with only the public half, and all three archive
 * commands read the key file through LoadKey.
 */
#include "tools/gxpk/lib/GxpkCommand.h"

#include "core/files/PackageFileReader.h"
#include "core/files/PackageFileSystem.h"
#include "core/files/PathHash.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"
#include "tools/gxpk/lib/FolderMembers.h"
#include "tools/usage/ToolUsage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <set>

namespace GX4::Tools {
namespace {

// Key size KeyGen uses when --bits is not given.
constexpr unsigned kDefaultKeyBits = 512;

constexpr const char* kUsage =
    "usage: gxpk build --key KEY --out OUT.pak DIR\n"
    "       gxpk list --key KEY PAK\n"
    "       gxpk cat --key KEY PAK PATH\n"
    "       gxpk keygen --out KEY [--bits N]\n"
    "build stores every file below DIR under its path there (linked files under the link's\n"
    "name, linked folders entered); it writes nothing and names the files when one cannot be\n"
    "stored so: a name code page 932 cannot hold, a backslash in a name, two names differing\n"
    "only in case, a path of 260 bytes or more, a link loop or a link to nothing.\n"
    "--help prints this.\n";

// Prints the usage to err and returns 2, the wrong-usage status that every command returns on bad
// arguments.
int Usage(std::ostream& err)
{
    err << kUsage;
    return 2;
}

// options maps an option name without its "--" to its value; positional keeps the other words in
// order.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

// The options each command takes; every one takes a value.
const std::map<std::string, std::set<std::string>> kCommandOptions = {
    {"build", {"key", "out"}}, {"list", {"key"}}, {"cat", {"key"}}, {"keygen", {"out", "bits"}}};

// words[0] is the command, so scanning starts at 1. For example, {"list", "--key", "k.txt",
// "a.pak"} gives options {key: k.txt} and positional {a.pak}.
std::optional<Arguments> Parse(const std::vector<std::string>& words, const std::set<std::string>& known,
                               std::ostream& err)
{
    Arguments arguments;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (::Tools::IsOptionWord(word.c_str())) {
            // A word IsOptionWord accepts but that does not start with "--", such as a single-dash
            // form, is reported as unknown like a name outside known.
            if (word.rfind("--", 0) != 0 || known.count(word.substr(2)) == 0) {
                err << "gxpk " << words[0] << ": unknown option " << word << "\n";
                return std::nullopt;
            }
            // An option at the end with no value fails without a message; RunGxpk then prints the
            // usage.
            if (i + 1 >= words.size())
                return std::nullopt;
            // The next word is always taken as the value, even if it looks like an option; a
            // repeated option keeps its last value.
            arguments.options[word.substr(2)] = words[++i];
        } else {
            arguments.positional.push_back(word);
        }
    }
    return arguments;
}

// Shared by build, list and cat: a missing --key or an unreadable key file is reported on err, and
// nullopt makes the caller return 1.
std::optional<ArchiveKeyFile> LoadKey(const Arguments& arguments, std::ostream& err)
{
    const auto it = arguments.options.find("key");
    if (it == arguments.options.end()) {
        err << "gxpk: --key KEY is required\n";
        return std::nullopt;
    }
    std::string error;
    auto key = LoadArchiveKeyFile(it->second, error);
    if (!key)
        err << "gxpk: " << error << "\n";
    return key;
}

int Build(const Arguments& arguments, std::ostream& err)
{
    const auto outPath = arguments.options.find("out");
    if (outPath == arguments.options.end() || arguments.positional.size() != 1)
        return Usage(err);
    const auto key = LoadKey(arguments, err);
    if (!key)
        return 1;
    // Only the public half is needed to read an archive, so list and cat work with a key file that
    // build refuses.
    if (!key->privateExponent) {
        err << "gxpk: " << arguments.options.at("key")
                  << " holds no private key ('private = ...'); only the public half cannot sign an archive\n";
        return 1;
    }
    std::vector<ArchiveMember> members;
    std::string error;
    if (!CollectFolder(arguments.positional[0], members, error)) {
        err << "gxpk: " << error << "\n";
        return 1;
    }
    // A folder that yields no members is refused, so no archive without members is ever written.
    if (members.empty()) {
        err << "gxpk: " << arguments.positional[0] << " holds no files; an archive needs at least one\n";
        return 1;
    }
    // Each member gets its own scrambling key, and it must be set before LayOutArchive, which
    // receives the members as they are here.
    for (ArchiveMember& member : members)
        member.scramblingKey = RandomScramblingKey();
    const Bytes archive = WriteArchive(*key, LayOutArchive(members, key->publicKey.blockSize));
    // The archive is fully built in memory before the output is opened, so every failure above
    // leaves any existing file untouched.
    std::ofstream file(outPath->second, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    if (!file) {
        err << "gxpk: cannot write " << outPath->second << "\n";
        return 1;
    }
    return 0;
}

bool OpenArchive(const Arguments& arguments, PackageFileSystem& archives, std::ostream& err)
{
    const auto key = LoadKey(arguments, err);
    if (!key)
        return false;
    // Only the public key is passed; an archive that does not open with it is reported as
    // unreadable with this key.
    if (!archives.Open(arguments.positional[0], &key->publicKey)) {
        err << "gxpk: " << arguments.positional[0] << " is not an archive readable with this key\n";
        return false;
    }
    return true;
}

int List(const Arguments& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.positional.size() != 1)
        return Usage(err);
    PackageFileSystem archives;
    if (!OpenArchive(arguments, archives, err))
        return 1;
    // A directory hash is the hash of "folder\", so hashing on with a name gives the path hash
    // of the member of that name in that folder.
    std::map<std::uint32_t, std::string> names;
    for (const PackageDirectory& directory : archives.Directories()) {
        for (const std::string& name : directory.names) {
            // The buffer is one byte longer than the name, but only the first name.size()
            // normalized bytes are hashed, seeded with the folder's hash.
            std::string normalized(name.size() + 1, '\0');
            NormalizePath(normalized.data(), name.data(), name.size());
            // emplace keeps the first name seen for a hash, so a later name with the same hash is
            // not shown.
            names.emplace(HashBytes(normalized.data(), normalized.data() + name.size(), directory.hash), name);
        }
    }
    for (const PackageEntry& entry : archives.Entries()) {
        char hash[9];
        // Eight hex digits plus the terminator fill the nine bytes exactly.
        std::snprintf(hash, sizeof hash, "%08x", entry.pathHash);
        out << hash << ' ' << entry.size;
        // An entry whose hash matches no directory name is listed by hash and size only.
        if (const auto it = names.find(entry.pathHash); it != names.end())
            out << ' ' << it->second;
        out << '\n';
    }
    return 0;
}

int Cat(const Arguments& arguments, std::ostream& out, std::ostream& err)
{
    if (arguments.positional.size() != 2)
        return Usage(err);
    PackageFileSystem archives;
    if (!OpenArchive(arguments, archives, err))
        return 1;
    PackageFileReader reader;
    // The member is looked up by its path as given on the command line.
    if (!reader.OpenFromPackage(arguments.positional[1].c_str(), &archives)) {
        err << "gxpk: " << arguments.positional[1] << " is not in " << arguments.positional[0] << "\n";
        return 1;
    }
    std::vector<char> chunk(FileReader::kBufferBytes);
    // Read returns false at the end; LastCount gives how many bytes the last Read filled, which
    // can be fewer than the chunk.
    while (reader.Read(chunk.data(), static_cast<std::uint32_t>(chunk.size())))
        out.write(chunk.data(), reader.LastCount());
    // A failed write to out turns into status 1 without a message.
    return out ? 0 : 1;
}

int KeyGen(const Arguments& arguments, std::ostream& err)
{
    const auto outPath = arguments.options.find("out");
    if (outPath == arguments.options.end() || !arguments.positional.empty())
        return Usage(err);
    unsigned long bits = kDefaultKeyBits;
    if (const auto it = arguments.options.find("bits"); it != arguments.options.end()) {
        char* end = nullptr;
        // Empty text or trailing characters set bits to 0, which the range check below rejects;
        // for example "512x" gives 0 and status 2, while "1000" passes because 1000 is a multiple
        // of 8.
        bits = std::strtoul(it->second.c_str(), &end, 10);
        if (it->second.empty() || *end != '\0')
            bits = 0;
    }
    if (bits < 128 || bits > 8192 || bits % 8 != 0) {
        err << "gxpk: --bits must be a multiple of 8 from 128 to 8192\n";
        return 2;
    }
    const ArchiveKeyFile key = GenerateArchiveKey(static_cast<unsigned>(bits));
    // The text is stored in the key file alongside the key pair.
    if (!SaveArchiveKeyFile(outPath->second, key, "Archive key pair; keep the private half out of any repository.")) {
        err << "gxpk: cannot write " << outPath->second << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int RunGxpk(const std::vector<std::string>& words, std::ostream& out, std::ostream& err)
{
    // Help is checked in every word before parsing, so even an option value such as "--key -h"
    // prints the usage and returns 0.
    for (const std::string& word : words)
        if (word == "--help" || word == "-h") {
            out << kUsage;
            return 0;
        }
    // An empty command line or an unknown command is wrong usage.
    if (words.empty() || kCommandOptions.count(words[0]) == 0)
        return Usage(err);
    const std::string& command = words[0];
    const auto arguments = Parse(words, kCommandOptions.at(command), err);
    if (!arguments)
        return Usage(err);
    if (command == "build")
        return Build(*arguments, err);
    if (command == "list")
        return List(*arguments, out, err);
    if (command == "cat")
        return Cat(*arguments, out, err);
    if (command == "keygen")
        return KeyGen(*arguments, err);
    return Usage(err);
}

}  // namespace Tools
