// MPEG-1/2 video through libmpeg2: chunked input, 32-bit output with opaque alpha, the real
// picture size, and the last frames of a stream that ends without an end code.
#include <inttypes.h>  // mpeg2.h needs the fixed-width integer types first

extern "C" {
#include <mpeg2dec/mpeg2.h>
#include <mpeg2dec/mpeg2convert.h>
}

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/assets/ArchivePaths.h"
#include "engine/assets/VideoDecoders.h"
#include "engine/core/AtomicFile.h"

namespace {

constexpr uint8_t kSequenceEndCode[4] = {0x00, 0x00, 0x01, 0xB7};

bool IsProgramStream(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0xBA;
}

}  // namespace

std::vector<uint8_t> ExtractVideoElementaryStream(const std::vector<uint8_t>& ps) {
    std::vector<uint8_t> es;
    size_t at = 0;
    const size_t n = ps.size();
    while (at + 4 <= n) {
        if (ps[at] != 0 || ps[at + 1] != 0 || ps[at + 2] != 1) {
            ++at;
            continue;
        }
        const uint8_t id = ps[at + 3];
        if (id == 0xB9) {  // program end
            break;
        }
        if (id == 0xBA) {  // pack header: MPEG-2 (with stuffing) or MPEG-1
            if (at + 5 > n) {
                break;
            }
            if ((ps[at + 4] & 0xC0) == 0x40) {
                if (at + 14 > n) {
                    break;
                }
                at += 14 + (ps[at + 13] & 0x07);
            } else {
                at += 12;
            }
            continue;
        }
        if (at + 6 > n) {
            break;
        }
        const size_t length = (size_t(ps[at + 4]) << 8) | ps[at + 5];
        const size_t end = std::min(n, at + 6 + length);
        if (id >= 0xE0 && id <= 0xEF) {
            size_t p = at + 6;
            if (p < end && (ps[p] & 0xC0) == 0x80) {
                // MPEG-2 packet header: flags, then a header of the given length.
                if (p + 3 > end) {
                    break;
                }
                p += 3 + ps[p + 2];
            } else {
                // MPEG-1 packet header: stuffing, buffer size, time stamps.
                while (p < end && ps[p] == 0xFF) {
                    ++p;
                }
                if (p < end && (ps[p] & 0xC0) == 0x40) {
                    p += 2;
                }
                if (p < end && (ps[p] & 0xF0) == 0x20) {
                    p += 5;
                } else if (p < end && (ps[p] & 0xF0) == 0x30) {
                    p += 10;
                } else if (p < end) {
                    ++p;  // 0x0F: no time stamps
                }
            }
            if (p < end) {
                es.insert(es.end(), ps.begin() + static_cast<long>(p),
                          ps.begin() + static_cast<long>(end));
            }
        }
        at = end;
    }
    return es;
}

CVideoPlayer::Mpeg::~Mpeg() {
    if (m_Decoder != nullptr) {
        mpeg2_close(m_Decoder);
    }
    if (m_File != nullptr) {
        fclose(m_File);
    }
}

bool CVideoPlayer::Mpeg::OpenSource(const std::string& path, bool memoryMode) {
    if (memoryMode) {
        // A disk file of that path, else an archive member; a bare name is a member of the
        // default archive.
        if (AtomicFile::ReadWholeFile(path, m_Memory, SIZE_MAX) != AtomicFile::EReadResult::Read) {
            const std::string member = path.find("::") != std::string::npos
                                           ? path
                                           : std::string(GetDefaultArchive()) + "::" + path;
            if (!ReadAssetBytes(member, GetArchivePassword(), nullptr, 16384, m_Memory)) {
                return false;
            }
        }
        m_InMemory = true;
    } else {
        m_File = fopen(path.c_str(), "rb");
        if (m_File == nullptr) {
            return false;
        }
        uint8_t head[4] = {};
        const size_t got = fread(head, 1, 4, m_File);
        rewind(m_File);
        if (got == 4 && IsProgramStream({head, head + 4})) {
            // Packets are unwrapped once, up front; the bare stream then plays from memory.
            AtomicFile::ReadWholeFile(path, m_Memory, SIZE_MAX);
            m_InMemory = true;
            fclose(m_File);
            m_File = nullptr;
        }
    }
    if (m_InMemory && IsProgramStream(m_Memory)) {
        m_Memory = ExtractVideoElementaryStream(m_Memory);
    }
    m_Decoder = mpeg2_init();
    if (m_Decoder == nullptr) {
        return false;
    }
    m_Info = mpeg2_info(m_Decoder);
    return true;
}

size_t CVideoPlayer::Mpeg::Read(uint8_t* buffer, size_t size) {
    if (m_InMemory) {
        const size_t n = std::min(size, m_Memory.size() - m_MemoryPos);
        if (n == 0) {
            return 0;  // also an empty stream, whose buffer may be null
        }
        memcpy(buffer, m_Memory.data() + m_MemoryPos, n);
        m_MemoryPos += n;
        return n;
    }
    return m_File != nullptr ? fread(buffer, 1, size, m_File) : 0;
}

void CVideoPlayer::Mpeg::Restart() {
    if (m_InMemory) {
        m_MemoryPos = 0;
    } else if (m_File != nullptr) {
        rewind(m_File);
    }
    m_EndCodeFed = false;
    mpeg2_reset(m_Decoder, 1);
    if (m_Skipping) {
        mpeg2_skip(m_Decoder, 1);
    }
}

CVideoPlayer::Mpeg::Step CVideoPlayer::Mpeg::Next() {
    switch (mpeg2_parse(m_Decoder)) {
        case STATE_BUFFER: {
            const size_t n = Read(m_Input, sizeof m_Input);
            if (n > 0) {
                mpeg2_buffer(m_Decoder, m_Input, m_Input + n);
                return NEED_DATA;
            }
            if (!m_EndCodeFed) {
                // Without a sequence end code the decoder would keep its last pictures.
                m_EndCodeFed = true;
                memcpy(m_Input, kSequenceEndCode, sizeof kSequenceEndCode);
                mpeg2_buffer(m_Decoder, m_Input, m_Input + sizeof kSequenceEndCode);
                return NEED_DATA;
            }
            return END_OF_DATA;
        }
        case STATE_SEQUENCE: {
            // Also a new sequence whose picture size differs: frames follow the new size.
            mpeg2_convert(m_Decoder, mpeg2convert_rgb32, nullptr);
            const mpeg2_sequence_t* sequence = m_Info->sequence;
            const bool sane = sequence->picture_width <= sequence->width &&
                              sequence->picture_height <= sequence->height;
            width = sane ? static_cast<int>(sequence->picture_width) : 0;
            height = sane ? static_cast<int>(sequence->picture_height) : 0;
            m_Stride = sane ? static_cast<size_t>(sequence->width) * 4 : 0;
            m_Converted.clear();
            return OTHER;
        }
        case STATE_PICTURE:
        case STATE_PICTURE_2ND:
            // Pictures are decoded into converted (32-bit) buffers; before the first one the
            // decoder's frame pointers are its own smaller planes, or nothing.
            if (m_Info->current_fbuf != nullptr && m_Info->current_fbuf->buf[0] != nullptr &&
                std::find(m_Converted.begin(), m_Converted.end(), m_Info->current_fbuf->buf[0]) ==
                    m_Converted.end()) {
                m_Converted.push_back(m_Info->current_fbuf->buf[0]);
            }
            return OTHER;
        case STATE_SLICE:
        case STATE_END:
        case STATE_INVALID_END:
            // A stream may end (or break off) with a sequence header and no picture: the
            // decoder then hands out a frame without pixels.
            return m_Info->display_fbuf != nullptr && m_Info->sequence != nullptr && width > 0 &&
                           height > 0 &&
                           std::find(m_Converted.begin(), m_Converted.end(),
                                     m_Info->display_fbuf->buf[0]) != m_Converted.end()
                       ? FRAME
                       : OTHER;
        default:
            return OTHER;
    }
}

void CVideoPlayer::Mpeg::SkipPictures(bool skip) {
    if (skip != m_Skipping && m_Decoder != nullptr) {
        mpeg2_skip(m_Decoder, skip ? 1 : 0);
        m_Skipping = skip;
    }
}

void CVideoPlayer::Mpeg::CopyFrame() {
    const uint8_t* source = m_Info->display_fbuf->buf[0];
    const size_t stride = m_Stride;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    frame.resize(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        uint8_t* row = frame.data() + rowBytes * static_cast<size_t>(y);
        memcpy(row, source + stride * static_cast<size_t>(y), rowBytes);
        for (size_t x = 3; x < rowBytes; x += 4) {
            row[x] = 0xFF;  // the decoder leaves alpha at 0
        }
    }
}
