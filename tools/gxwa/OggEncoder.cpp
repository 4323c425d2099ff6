/*
 * Encodes float frames as Ogg Vorbis with libvorbis at variable bit rate, quality 0.5, collecting
 * every page in one byte vector. The three header packets are put in and flushed first. The frames
 * then go in chunks of 1024, each sample taken from the callback by frame and channel. After each
 * chunk, drain turns finished blocks into packets and packets into pages. A zero-length write
 * marks the end, and a last flush emits the final partial page before the states are cleared in
 * reverse order of setup.
 */
#include "tools/gxwa/OggEncoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <stdexcept>

namespace Tools {

std::vector<std::uint8_t> EncodeOgg(int channels, long rate, std::size_t frames,
                                    const std::function<float(std::size_t, int)>& sample)
{
    vorbis_info info;
    vorbis_info_init(&info);
    // Only info has been set up at this point, so it is the only state cleared before throwing.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.5f) != 0) {
        vorbis_info_clear(&info);
        throw std::runtime_error("vorbis encoder refused the format");
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    // Stream serial number 1; the output holds this one logical stream.
    ogg_stream_init(&stream, 1);

    std::vector<std::uint8_t> out;
    auto append = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // Flushing ends the header pages here, so no audio packet shares a page with the headers.
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }

    auto drain = [&]() {
        ogg_packet packet;
        // blockout returns 1 while a block is ready. Each block is analysed, then passed through
        // bitrate management, which can release zero or more packets, and each packet can fill
        // zero or more pages.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(page);
                }
            }
        }
    };
    constexpr std::size_t kChunk = 1024;
    for (std::size_t done = 0; done < frames; done += kChunk) {
        const std::size_t count = std::min(kChunk, frames - done);
        // The buffer holds count frames per channel, and it is filled channel by channel below.
        float** buffers = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
        for (std::size_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c) {
                buffers[c][i] = sample(done + i, c);
            }
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        drain();
    }
    // Writing zero frames tells the encoder the input has ended, so drain can emit the remaining
    // packets.
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    // pageout releases only full pages, so the tail still held by the stream is forced out here.
    while (ogg_stream_flush(&stream, &page) != 0) {
        append(page);
    }

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace Tools
