#include "host/win32/Trash.h"

#include "host/text/LoosePath.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

namespace Host {
namespace {

std::filesystem::path TrashFolder()
{
    if (const char* data = std::getenv("XDG_DATA_HOME"); data != nullptr && *data == '/')
        return std::filesystem::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : "/") / ".local/share/Trash";
}

// The path written into .trashinfo: bytes other than unreserved ones are %-escaped.
std::string Escaped(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

}  // namespace

bool MoveToTrash(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    const std::optional<std::string> mapped = MapLoosePath(path);
    if (!mapped)
        return false;
    std::error_code error;
    const std::filesystem::path source = std::filesystem::absolute(*mapped, error).lexically_normal();
    if (error || !std::filesystem::exists(std::filesystem::symlink_status(source, error)))
        return false;
    const std::filesystem::path trash = TrashFolder();
    std::filesystem::create_directories(trash / "files", error);
    std::filesystem::create_directories(trash / "info", error);
    if (error)
        return false;
    const std::string base = source.filename().string();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const std::string name = attempt == 0 ? base : base + "." + std::to_string(attempt);
        const std::filesystem::path info = trash / "info" / (name + ".trashinfo");
        // Creating the info record exclusively reserves the name.
        std::FILE* record = std::fopen(info.c_str(), "wx");
        if (record == nullptr)
            continue;
        char when[32] = {};
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &local);
        const std::string text = "[Trash Info]\nPath=" + Escaped(source.string()) + "\nDeletionDate=" + when + "\n";
        const bool written = std::fwrite(text.data(), 1, text.size(), record) == text.size();
        const bool closed = std::fclose(record) == 0;
        if (written && closed) {
            std::filesystem::rename(source, trash / "files" / name, error);
            if (!error)
                return true;
        }
        std::filesystem::remove(info, error);
        return false;
    }
    return false;
}

}  // namespace Host
