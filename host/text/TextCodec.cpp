/*
 * Converts text between code page 932, UTF-8 and UTF-16LE through iconv, opening one Converter for
 * each call. Text made only of bytes below 0x80 is returned as it stands between code page 932 and
 * UTF-8, with no converter opened. The lenient forms use Convert, which writes '?' for each
 * character it cannot convert, skips that character's bytes and goes on. The strict forms use
 * ConvertStrict, which gives nullopt at the first error. The UTF-16 forms turn char16_t units into
 * little-endian bytes, or back, around a strict conversion.
 */
#include "host/text/TextCodec.h"

#include "host/text/Cp932.h"

#include <cerrno>
#include <iconv.h>

namespace Host {
namespace {

class Converter {
public:
    // When iconv_open fails, handle_ holds (iconv_t)-1: Convert then returns its input unchanged,
    // and ConvertStrict gives nullopt.
    Converter(const char* to, const char* from) : handle_(iconv_open(to, from)) {}
    ~Converter()
    {
        if (handle_ != reinterpret_cast<iconv_t>(-1))
            iconv_close(handle_);
    }
    // Copying is deleted so that iconv_close runs once for each handle.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // skipBytes: how many input bytes to drop for one unconvertible character.
    std::string Convert(std::string_view in, bool fromCp932)
    {
        std::string out;
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            out.assign(in);
            return out;
        }
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char chunk[256];
        while (srcLeft > 0) {
            char* dst = chunk;
            size_t dstLeft = sizeof chunk;
            // iconv moves src, srcLeft, dst and dstLeft forward past what it converted, so
            // whatever reached chunk is appended before any error is looked at.
            const size_t r = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, dst);
            if (r == static_cast<size_t>(-1)) {
                // E2BIG only means chunk is full; the loop starts again with an empty chunk and
                // goes on from where src stopped.
                if (errno == E2BIG)
                    continue;
                // EILSEQ or EINVAL: replace the offending character and go on.
                out.push_back('?');
                size_t skip = 1;
                if (fromCp932) {
                    // A code page 932 character is skipped at its full width, so a two-byte pair
                    // that cannot be converted yields one '?' and its second byte is not read as a
                    // character of its own.
                    skip = Cp932CharBytes(src, srcLeft);
                } else {
                    // Skip the whole UTF-8 sequence.
                    while (skip < srcLeft && (static_cast<unsigned char>(src[skip]) & 0xC0) == 0x80)
                        ++skip;
                }
                src += skip;
                srcLeft -= skip;
                // Resets the converter's shift state before conversion goes on after the skipped
                // bytes.
                iconv(handle_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        return out;
    }

    // Every byte converted or nothing.
    std::optional<std::string> ConvertStrict(const char* data, std::size_t size)
    {
        if (handle_ == reinterpret_cast<iconv_t>(-1)) {
            return std::nullopt;
        }
        std::string out;
        char* src = const_cast<char*>(data);
        size_t srcLeft = size;
        char chunk[256];
        while (srcLeft > 0) {
            char* dst = chunk;
            size_t dstLeft = sizeof chunk;
            const size_t r = iconv(handle_, &src, &srcLeft, &dst, &dstLeft);
            out.append(chunk, dst);
            // Any error other than a full chunk fails the whole conversion, including EINVAL for
            // input that ends partway through a character.
            if (r == static_cast<size_t>(-1) && errno != E2BIG) {
                return std::nullopt;
            }
        }
        return out;
    }

private:
    iconv_t handle_;
};

}  // namespace

// Bytes below 0x80 are the same characters in both encodings (code page 932 keeps 0x5C and 0x7E
// as backslash and tilde), so such text needs no converter.
static bool IsAscii(std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

std::string Cp932ToUtf8(std::string_view cp932)
{
    if (IsAscii(cp932))
        return std::string(cp932);
    Converter converter("UTF-8", "CP932");
    return converter.Convert(cp932, true);
}

std::optional<std::string> Cp932ToUtf8Exact(std::string_view cp932)
{
    if (IsAscii(cp932))
        return std::string(cp932);
    Converter converter("UTF-8", "CP932");
    return converter.ConvertStrict(cp932.data(), cp932.size());
}

std::string Utf8ToCp932(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    Converter converter("CP932", "UTF-8");
    return converter.Convert(utf8, false);
}

std::optional<std::string> Utf8ToCp932Exact(std::string_view utf8)
{
    if (IsAscii(utf8))
        return std::string(utf8);
    Converter converter("CP932", "UTF-8");
    std::optional<std::string> cp932 = converter.ConvertStrict(utf8.data(), utf8.size());
    // Several characters share one code (a wave dash and a full-width tilde): only the one that
    // reads back as itself names this file.
    if (!cp932 || Cp932ToUtf8Exact(*cp932) != utf8)
        return std::nullopt;
    return cp932;
}

std::optional<std::string> Utf16ToCp932(std::u16string_view utf16)
{
    Converter converter("CP932", "UTF-16LE");
    std::string bytes;
    bytes.reserve(utf16.size() * 2);
    for (const char16_t unit : utf16) {
        // UTF-16LE order: for the unit 0x3042, the bytes 42 30 are pushed.
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return converter.ConvertStrict(bytes.data(), bytes.size());
}

std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932)
{
    Converter converter("UTF-16LE", "CP932");
    const std::optional<std::string> bytes = converter.ConvertStrict(cp932.data(), cp932.size());
    // A byte count that is not even cannot be split into whole 16-bit units.
    if (!bytes || bytes->size() % 2 != 0) {
        return std::nullopt;
    }
    std::u16string out;
    out.reserve(bytes->size() / 2);
    for (std::size_t i = 0; i < bytes->size(); i += 2) {
        // Bytes i and i+1 form one unit, low byte first: 42 30 gives 0x3042.
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>((*bytes)[i]) |
                                            static_cast<unsigned char>((*bytes)[i + 1]) << 8));
    }
    return out;
}

}  // namespace Host
