/*
 * Scans the client's bytes with a state machine that reads one byte at a time. It waits for the
 * blank line that ends the upgrade request, then walks each frame's header, extended length and
 * mask key, and skips the payload in one step. State is kept across feeds, so a header may span
 * several calls. The first unmasked frame sets Failed, and after that every feed returns 0.
 */
#include "services/client_frame_check.h"

#include <algorithm>

qsizetype ClientFrameCheck::feed(const char* data, qsizetype size)
{
    if (m_state == State::Failed)
        return 0;
    // Reset on each feed, so a frame whose first byte ended the previous feed reports 0, and
    // nothing of this feed is passed on.
    m_frameStartInFeed = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        switch (m_state) {
        case State::RequestHead:
            m_lastFour = (m_lastFour << 8) | byte;
            // CR LF CR LF as the last four bytes is the blank line that ends the request head.
            if (m_lastFour == 0x0D0A0D0Au)
                m_state = State::FirstByte;
            break;
        case State::FirstByte:
            m_frameStartInFeed = i;
            m_state = State::SecondByte;
            break;
        case State::SecondByte: {
            // The mask bit is the top bit of the second header byte.
            if ((byte & 0x80) == 0) {
                m_state = State::Failed;
                return m_frameStartInFeed;
            }
            const int length = byte & 0x7F;
            m_length = 0;
            m_maskBytesLeft = 4;
            // A length of 126 means a 16-bit length follows, and 127 means a 64-bit one; for
            // example, bytes 0x01 0x00 after 126 give 256.
            if (length == 126) {
                m_lengthBytesLeft = 2;
                m_state = State::ExtendedLength;
            } else if (length == 127) {
                m_lengthBytesLeft = 8;
                m_state = State::ExtendedLength;
            } else {
                m_length = quint64(length);
                m_state = State::MaskKey;
            }
            break;
        }
        case State::ExtendedLength:
            m_length = (m_length << 8) | byte;
            if (--m_lengthBytesLeft == 0)
                m_state = State::MaskKey;
            break;
        case State::MaskKey:
            if (--m_maskBytesLeft == 0) {
                m_payloadLeft = m_length;
                // A zero-length frame has no payload, so the next byte starts a new frame.
                m_state = m_payloadLeft == 0 ? State::FirstByte : State::Payload;
            }
            break;
        case State::Payload: {
            const quint64 skip = std::min<quint64>(m_payloadLeft, quint64(size - i));
            m_payloadLeft -= skip;
            // Jumps past the skipped payload bytes; the loop's ++i supplies the last step.
            i += qsizetype(skip) - 1;
            if (m_payloadLeft == 0)
                m_state = State::FirstByte;
            break;
        }
        case State::Failed:
            return m_frameStartInFeed;
        }
    }
    return size;
}
