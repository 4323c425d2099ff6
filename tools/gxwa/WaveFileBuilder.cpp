/*
 * Builds sound files in memory for tests and fuzzing. PcmFormat derives a PCM format record, and
 * SineSamples makes 16-bit samples to go with it. BuildPackedWave writes the "GXWA" form: a tag,
 * one free byte, an 18-byte format, a size and the samples. BuildRiffWave assembles RIFF WAVE,
 * where RiffLayout controls chunk order, declared sizes, extra chunks and omitted chunks, so valid
 * and malformed files can both be made. The Put helpers append fields to a growing byte vector.
 */
#include "tools/gxwa/WaveFileBuilder.h"

#include <cmath>
#include <cstring>

#include "core/files/LittleEndian.h"

namespace Tools {

namespace {

// Copies exactly count bytes with no terminator, so text must hold at least count characters.
void PutBytes(std::vector<std::uint8_t>& out, const char* text, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(static_cast<std::uint8_t>(text[i]));
    }
}

// Low byte first; only the low 16 bits of value are written.
void PutU16(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    std::uint8_t bytes[4];
    GX4::StoreU32(bytes, value);
    out.insert(out.end(), bytes, bytes + 4);
}

// The fields take 18 bytes. A smaller size cuts the record, so 16 drops cbSize, and a larger one
// pads with zeros, so 20 adds two zero bytes.
void PutFormat(std::vector<std::uint8_t>& out, const WAVEFORMATEX& format, std::uint32_t bytes)
{
    std::vector<std::uint8_t> record;
    PutU16(record, format.wFormatTag);
    PutU16(record, format.nChannels);
    PutU32(record, format.nSamplesPerSec);
    PutU32(record, format.nAvgBytesPerSec);
    PutU16(record, format.nBlockAlign);
    PutU16(record, format.wBitsPerSample);
    PutU16(record, format.cbSize);
    record.resize(bytes, 0);
    out.insert(out.end(), record.begin(), record.end());
}

}  // namespace

WAVEFORMATEX PcmFormat(std::uint16_t channels, std::uint32_t sampleRate, std::uint16_t bitsPerSample)
{
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = channels;
    format.nSamplesPerSec = sampleRate;
    format.wBitsPerSample = bitsPerSample;
    // For example, 2 channels of 16 bits give 4 bytes a frame, and at 44100 Hz that is 176400
    // bytes a second.
    format.nBlockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
    format.nAvgBytesPerSec = sampleRate * format.nBlockAlign;
    return format;
}

std::vector<std::uint8_t> SineSamples(const WAVEFORMATEX& format, double frequency, double seconds, double amplitude)
{
    // Frames are rounded, so 0.5 s at 22050 Hz gives 11025 frames.
    const auto frames = static_cast<std::size_t>(std::lround(seconds * format.nSamplesPerSec));
    std::vector<std::uint8_t> samples;
    samples.reserve(frames * format.nChannels * 2);
    for (std::size_t f = 0; f < frames; ++f) {
        const double value = amplitude * std::sin(2.0 * M_PI * frequency * static_cast<double>(f) / format.nSamplesPerSec);
        // The same value is written for every channel, interleaved frame by frame.
        const auto sample = static_cast<std::int16_t>(std::lround(value));
        for (int c = 0; c < format.nChannels; ++c) {
            PutU16(samples, static_cast<std::uint16_t>(sample));
        }
    }
    return samples;
}

std::vector<std::uint8_t> BuildPackedWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                          std::uint8_t unusedByte)
{
    // The size field defaults to the true sample byte count.
    return BuildPackedWave(format, samples, unusedByte, static_cast<std::uint32_t>(samples.size()));
}

std::vector<std::uint8_t> BuildPackedWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                          std::uint8_t unusedByte, std::uint32_t declaredSize)
{
    std::vector<std::uint8_t> file;
    PutBytes(file, "GXWA", 4);
    file.push_back(unusedByte);
    // Unlike RIFF, the packed form always carries the full 18-byte format, cbSize included.
    PutFormat(file, format, 18);
    PutU32(file, declaredSize);
    file.insert(file.end(), samples.begin(), samples.end());
    return file;
}

std::vector<std::uint8_t> BuildRiffWave(const WAVEFORMATEX& format, const std::vector<std::uint8_t>& samples,
                                        const RiffLayout& layout)
{
    auto putChunks = [](std::vector<std::uint8_t>& out, const std::vector<RiffChunk>& chunks) {
        for (const RiffChunk& chunk : chunks) {
            PutBytes(out, chunk.tag.c_str(), 4);
            // The header size defaults to the real byte count; the pad byte after an odd size is
            // not counted in it.
            PutU32(out, chunk.declaredBytes.value_or(static_cast<std::uint32_t>(chunk.bytes.size())));
            out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
            if (chunk.bytes.size() % 2 != 0)
                out.push_back(0);
        }
    };
    auto putFormat = [&](std::vector<std::uint8_t>& out) {
        if (layout.omitFormat)
            return;
        PutBytes(out, "fmt ", 4);
        PutU32(out, layout.formatChunkBytes);
        PutFormat(out, format, layout.formatChunkBytes);
    };
    auto putData = [&](std::vector<std::uint8_t>& out) {
        if (layout.omitData)
            return;
        PutBytes(out, "data", 4);
        // A declared size lets tests write a data chunk whose size field disagrees with the bytes
        // that follow.
        PutU32(out, layout.hasDeclaredDataSize ? layout.declaredDataSize : static_cast<std::uint32_t>(samples.size()));
        out.insert(out.end(), samples.begin(), samples.end());
        if (samples.size() % 2 != 0)
            out.push_back(0);
    };
    std::vector<std::uint8_t> body;
    PutBytes(body, "WAVE", 4);
    putChunks(body, layout.chunksBeforeFormat);
    // Data goes either before the format or after the LIST chunk and chunksBeforeData, never in
    // both places.
    if (layout.dataBeforeFormat)
        putData(body);
    putFormat(body);
    if (layout.listChunkBeforeData)
        putChunks(body, {RiffChunk{"LIST", {'I', 'N', 'F', 'O'}, std::nullopt}});
    putChunks(body, layout.chunksBeforeData);
    if (!layout.dataBeforeFormat)
        putData(body);
    putChunks(body, layout.chunksAfterData);

    std::vector<std::uint8_t> file;
    PutBytes(file, "RIFF", 4);
    // The RIFF size counts "WAVE" and every chunk but not the 8-byte RIFF header; with no samples
    // and the default layout it is 4 + 24 + 8 = 36.
    PutU32(file, static_cast<std::uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

}  // namespace Tools
