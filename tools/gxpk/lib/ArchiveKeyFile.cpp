/*
 * Reads, writes and generates archive keys held as boost cpp_int values. Load parses "name = hex"
 * lines and Save writes the same form back. Generate builds an RSA pair from two random primes. In
 * both Load and Generate, the block size is derived from the modulus's byte length and is never
 * read from the file.
 */
#include "tools/gxpk/lib/ArchiveKeyFile.h"

#include <boost/multiprecision/miller_rabin.hpp>
#include <boost/random/independent_bits.hpp>
#include <boost/random/mersenne_twister.hpp>

#include <fstream>
#include <random>
#include <sstream>

namespace GX4::Tools {
namespace {

using boost::multiprecision::cpp_int;

constexpr unsigned kPublicExponent = 65537;

std::string Trim(const std::string& text)
{
    // Carriage returns are stripped too, so files with CRLF line ends parse.
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

std::optional<cpp_int> ParseHex(const std::string& text)
{
    // Only bare hex digits are accepted: no sign, no prefix, no inner spaces. The "0x" is added
    // for cpp_int's string constructor.
    if (text.empty() || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return std::nullopt;
    return cpp_int("0x" + text);
}

std::string ToHex(const cpp_int& value)
{
    std::ostringstream out;
    // No base prefix is written, so ParseHex reads the text back.
    out << std::hex << value;
    return out.str();
}

std::uint32_t BlockSizeOf(const cpp_int& modulus)
{
    // msb gives the zero-based index of the top set bit. A 1024-bit modulus has msb 1023, giving
    // 1023 / 8 + 1 = 128 bytes. 255 needs 1 byte and 256 needs 2.
    return modulus == 0 ? 0 : static_cast<std::uint32_t>(msb(modulus) / 8 + 1);
}

// x with a * x = 1 (mod m), or 0 when none exists.
cpp_int ModularInverse(const cpp_int& a, const cpp_int& m)
{
    // Extended Euclid keeps only the coefficient of a; oldR ends as gcd(a, m). Example: a 3, m 7
    // ends with oldS 5, since 3 * 5 = 15 = 1 (mod 7).
    cpp_int oldR = a % m, r = m, oldS = 1, s = 0;
    while (r != 0) {
        const cpp_int q = oldR / r;
        cpp_int t = oldR - q * r;
        oldR = r;
        r = t;
        t = oldS - q * s;
        oldS = s;
        s = t;
    }
    // A gcd other than 1 means no inverse exists.
    if (oldR != 1)
        return 0;
    // The coefficient can come out negative; adding m brings it into [0, m).
    return oldS < 0 ? oldS + m : oldS;
}

template <class Engine>
cpp_int RandomPrime(Engine& engine, unsigned bits)
{
    using boost::multiprecision::miller_rabin_test;
    for (;;) {
        cpp_int candidate = engine();
        // The engine's draw is masked down to the requested width.
        candidate &= (cpp_int(1) << bits) - 1;
        // The two top bits set make the product of two such primes exactly 2 * bits long.
        candidate |= cpp_int(3) << (bits - 2);
        // Setting the low bit makes the candidate odd.
        candidate |= 1;
        // Candidates with p - 1 divisible by 65537 are skipped, because e must be coprime to (p -
        // 1)(q - 1). Miller-Rabin then runs 40 rounds.
        if ((candidate - 1) % kPublicExponent != 0 && miller_rabin_test(candidate, 40, engine))
            return candidate;
    }
}

}  // namespace

std::optional<ArchiveKeyFile> LoadArchiveKeyFile(const std::string& path, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read key file " + path;
        return std::nullopt;
    }
    ArchiveKeyFile key;
    std::optional<cpp_int> modulus, exponent;
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::string text = Trim(line);
        // Blank and '#' lines are skipped but still counted for error messages.
        if (text.empty() || text[0] == '#')
            continue;
        const auto equals = text.find('=');
        const std::string name = equals == std::string::npos ? text : Trim(text.substr(0, equals));
        // A line without '=' or with a non-hex value stops the load and reports its line number.
        // Unknown names with valid values are ignored, and a repeated name keeps the last value.
        const auto value = equals == std::string::npos ? std::nullopt : ParseHex(Trim(text.substr(equals + 1)));
        if (!value) {
            error = path + ":" + std::to_string(lineNumber) + ": expected 'name = hex value'";
            return std::nullopt;
        }
        if (name == "modulus")
            modulus = value;
        else if (name == "exponent")
            exponent = value;
        else if (name == "private")
            key.privateExponent = value;
    }
    // The private exponent is optional, so a public-only file loads but cannot sign.
    if (!modulus || !exponent || *modulus <= 1) {
        error = path + ": needs 'modulus' and 'exponent'";
        return std::nullopt;
    }
    key.publicKey.modulus = *modulus;
    key.publicKey.exponent = *exponent;
    key.publicKey.blockSize = BlockSizeOf(*modulus);
    return key;
}

bool SaveArchiveKeyFile(const std::string& path, const ArchiveKeyFile& key, const std::string& comment)
{
    std::ofstream out(path);
    if (!comment.empty())
        out << "# " << comment << "\n";
    out << "modulus = " << ToHex(key.publicKey.modulus) << "\n";
    out << "exponent = " << ToHex(key.publicKey.exponent) << "\n";
    if (key.privateExponent)
        out << "private = " << ToHex(*key.privateExponent) << "\n";
    // The stream's state covers both a failed open and failed writes.
    return static_cast<bool>(out);
}

ArchiveKeyFile GenerateArchiveKey(unsigned bits)
{
    std::random_device device;
    // Sixteen random_device values seed the Mersenne Twister, whose output independent_bits_engine
    // combines into 1024-bit draws.
    std::seed_seq seeds{device(), device(), device(), device(), device(), device(), device(), device(),
                        device(), device(), device(), device(), device(), device(), device(), device()};
    boost::random::mt19937 seedEngine(seeds);
    boost::random::independent_bits_engine<boost::random::mt19937, 1024, cpp_int> engine(seedEngine);
    const cpp_int e = kPublicExponent;
    for (;;) {
        // The bits are split between the primes: 2048 gives 1024 and 1024, 1025 gives 512 and 513.
        const cpp_int p = RandomPrime(engine, bits / 2);
        const cpp_int q = RandomPrime(engine, bits - bits / 2);
        // Equal primes would not give a valid modulus, so the pair is redrawn.
        if (p == q)
            continue;
        const cpp_int phi = (p - 1) * (q - 1);
        const cpp_int d = ModularInverse(e, phi);
        // A missing inverse also causes a redraw, so only a usable pair is returned.
        if (d == 0)
            continue;
        ArchiveKeyFile key;
        key.publicKey.modulus = p * q;
        key.publicKey.exponent = e;
        key.publicKey.blockSize = BlockSizeOf(key.publicKey.modulus);
        key.privateExponent = d;
        return key;
    }
}

}  // namespace GX4::Tools
