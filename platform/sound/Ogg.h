#pragma once

#include <cstdint>

#include <vorbis/vorbisfile.h>

namespace GX4 {

class PackageFileSystem;

// An Ogg Vorbis stream read through a package file reader that the stream owns.
class Ogg {
public:
    Ogg();
    ~Ogg();
    Ogg(const Ogg&) = delete;
    Ogg& operator=(const Ogg&) = delete;

    // Clears any open stream first. False when the path does not open, is not Ogg Vorbis, or is
    // a chain whose links differ in channels or rate.
    bool Open(const char* path, PackageFileSystem* packageFileSystem);
    void Clear();

    OggVorbis_File stream;
    vorbis_info* info = nullptr;
};

// Decodes size bytes of 16-bit signed little-endian samples, channels in wave order (front left,
// front right, centre, LFE, back, side), into destination; past the end of
// the stream the rest is zeroed and the bytes decoded until then are returned.
std::uint32_t ReadOgg(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t size);

// Decodes size bytes while jumping back by (loop end - loop start) whenever the decoder has run
// past loop end (seconds); the end of the stream restarts it at 0. Returns size, unless the
// stream yields nothing at all after a restart: then the rest is zeroed and the bytes decoded
// until then are returned.
std::uint32_t ReadOggLooped(OggVorbis_File& stream, std::uint8_t* destination, std::uint32_t size,
                            double loopStart, double loopEnd);

}  // namespace GX4
