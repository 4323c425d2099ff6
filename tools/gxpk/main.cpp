// gxpk: builds, lists and reads the program's package archives.
//   gxpk build --key KEY --out OUT.pak DIR
//   gxpk list --key KEY PAK
//   gxpk cat --key KEY PAK PATH
//   gxpk keygen --out KEY [--bits N]

#include "app/files/PackageFileReader.h"
#include "app/files/PackageFileSystem.h"
#include "app/files/PathHash.h"
#include "tools/gxpk/lib/ArchiveBuilder.h"
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace GX4::Tools;

constexpr unsigned kDefaultKeyBits = 512;

int Usage()
{
    std::cerr << "usage: gxpk build --key KEY --out OUT.pak DIR\n"
                 "       gxpk list --key KEY PAK\n"
                 "       gxpk cat --key KEY PAK PATH\n"
                 "       gxpk keygen --out KEY [--bits N]\n";
    return 2;
}

struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
};

std::optional<Arguments> Parse(int argc, char** argv)
{
    Arguments arguments;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("--", 0) == 0) {
            if (i + 1 >= argc)
                return std::nullopt;
            arguments.options[word.substr(2)] = argv[++i];
        } else {
            arguments.positional.push_back(word);
        }
    }
    return arguments;
}

std::optional<ArchiveKeyFile> LoadKey(const Arguments& arguments)
{
    const auto it = arguments.options.find("key");
    if (it == arguments.options.end()) {
        std::cerr << "gxpk: --key KEY is required\n";
        return std::nullopt;
    }
    std::string error;
    auto key = LoadArchiveKeyFile(it->second, error);
    if (!key)
        std::cerr << "gxpk: " << error << "\n";
    return key;
}

int Build(const Arguments& arguments)
{
    const auto out = arguments.options.find("out");
    if (out == arguments.options.end() || arguments.positional.size() != 1)
        return Usage();
    const auto key = LoadKey(arguments);
    if (!key)
        return 1;
    if (!key->privateExponent) {
        std::cerr << "gxpk: " << arguments.options.at("key")
                  << " holds no private key ('private = ...'); only the public half cannot sign an archive\n";
        return 1;
    }
    std::vector<ArchiveMember> members;
    std::string error;
    if (!CollectFolder(arguments.positional[0], members, error)) {
        std::cerr << "gxpk: " << error << "\n";
        return 1;
    }
    if (members.empty()) {
        std::cerr << "gxpk: " << arguments.positional[0] << " holds no files; an archive needs at least one\n";
        return 1;
    }
    for (ArchiveMember& member : members)
        member.scramblingKey = RandomScramblingKey();
    const Bytes archive = WriteArchive(*key, LayOutArchive(members, key->publicKey.blockSize));
    std::ofstream file(out->second, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
    if (!file) {
        std::cerr << "gxpk: cannot write " << out->second << "\n";
        return 1;
    }
    return 0;
}

bool OpenArchive(const Arguments& arguments, GX4::PackageFileSystem& archives)
{
    const auto key = LoadKey(arguments);
    if (!key)
        return false;
    if (!archives.Open(arguments.positional[0], &key->publicKey)) {
        std::cerr << "gxpk: " << arguments.positional[0] << " is not an archive readable with this key\n";
        return false;
    }
    return true;
}

int List(const Arguments& arguments)
{
    if (arguments.positional.size() != 1)
        return Usage();
    GX4::PackageFileSystem archives;
    if (!OpenArchive(arguments, archives))
        return 1;
    // A directory hash is the hash of "folder\", so hashing on with a name gives the path hash
    // of the member of that name in that folder.
    std::map<std::uint32_t, std::string> names;
    for (const GX4::PackageDirectory& directory : archives.Directories()) {
        for (const std::string& name : directory.names) {
            std::string normalized(name.size() + 1, '\0');
            GX4::NormalizePath(normalized.data(), name.data(), name.size());
            names.emplace(GX4::HashBytes(normalized.data(), normalized.data() + name.size(), directory.hash), name);
        }
    }
    for (const GX4::PackageEntry& entry : archives.Entries()) {
        char hash[9];
        std::snprintf(hash, sizeof hash, "%08x", entry.pathHash);
        std::cout << hash << ' ' << entry.size;
        if (const auto it = names.find(entry.pathHash); it != names.end())
            std::cout << ' ' << it->second;
        std::cout << '\n';
    }
    return 0;
}

int Cat(const Arguments& arguments)
{
    if (arguments.positional.size() != 2)
        return Usage();
    GX4::PackageFileSystem archives;
    if (!OpenArchive(arguments, archives))
        return 1;
    GX4::PackageFileReader reader;
    if (!reader.OpenFromPackage(arguments.positional[1].c_str(), &archives)) {
        std::cerr << "gxpk: " << arguments.positional[1] << " is not in " << arguments.positional[0] << "\n";
        return 1;
    }
    std::vector<char> chunk(GX4::FileReader::kBufferBytes);
    while (reader.Read(chunk.data(), static_cast<std::uint32_t>(chunk.size())))
        std::cout.write(chunk.data(), reader.LastCount());
    return std::cout ? 0 : 1;
}

int KeyGen(const Arguments& arguments)
{
    const auto out = arguments.options.find("out");
    if (out == arguments.options.end() || !arguments.positional.empty())
        return Usage();
    unsigned bits = kDefaultKeyBits;
    if (const auto it = arguments.options.find("bits"); it != arguments.options.end())
        bits = static_cast<unsigned>(std::stoul(it->second));
    if (bits < 128 || bits > 8192 || bits % 8 != 0) {
        std::cerr << "gxpk: --bits must be a multiple of 8 from 128 to 8192\n";
        return 2;
    }
    const ArchiveKeyFile key = GenerateArchiveKey(bits);
    if (!SaveArchiveKeyFile(out->second, key, "Archive key pair; keep the private half out of any repository.")) {
        std::cerr << "gxpk: cannot write " << out->second << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const auto arguments = Parse(argc, argv);
    if (!arguments)
        return Usage();
    const std::string command = argv[1];
    if (command == "build")
        return Build(*arguments);
    if (command == "list")
        return List(*arguments);
    if (command == "cat")
        return Cat(*arguments);
    if (command == "keygen")
        return KeyGen(*arguments);
    return Usage();
}
