#pragma once

#include "core_export.h"

#include <QtGlobal>

/// Follows the bytes a WebSocket client sends, from its upgrade request on, frame by frame, to find a frame that
/// is not masked: a client must mask every frame it sends, and a server must close the connection when one is
/// not. Only the framing is read (header, lengths, mask bit); payloads are skipped, never decoded.
class CORVANTA_CORE_EXPORT ClientFrameCheck
{
public:
    /// Takes the next `size` bytes of the stream. Answers how many of them may be passed on: all of them, or,
    /// once an unmasked frame is seen, the bytes of this feed that came before that frame's header (its first
    /// byte may have ended the previous feed; one byte is no frame).
    qsizetype feed(const char* data, qsizetype size);
    /// An unmasked frame was seen: nothing after it is to be read.
    bool failed() const { return m_state == State::Failed; }

private:
    enum class State { RequestHead, FirstByte, SecondByte, ExtendedLength, MaskKey, Payload, Failed };

    State m_state = State::RequestHead;
    quint32 m_lastFour = 0; // the last four bytes of the request head, to find its blank line
    int m_lengthBytesLeft = 0;
    quint64 m_length = 0;
    int m_maskBytesLeft = 0;
    quint64 m_payloadLeft = 0;
    qsizetype m_frameStartInFeed = 0; // where the frame being read began in the current feed (or 0)
};
