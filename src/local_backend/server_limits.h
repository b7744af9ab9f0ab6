#pragma once

#include <QtGlobal>

namespace localbackend {

/// What one caller may hold or send. Every limit answers a refusal instead of stalling the server;
/// tests shorten the time-outs.
struct ServerLimits
{
    /// A request's head (request line and headers) must arrive in full within this time; a body
    /// must keep arriving at least once per this time.
    int headerTimeoutMs = 10000;
    /// A kept-alive connection with no request, or a realtime socket with no message, is closed after this.
    int idleTimeoutMs = 60000;
    /// Open HTTP connections and realtime sockets together; a connection beyond it is answered 503.
    int maxConnections = 512;
    qsizetype maxHeadBytes = 64 * 1024;
    qsizetype maxQueryBytes = 32 * 1024;
    qsizetype maxBodyBytes = 32 * 1024 * 1024;
    /// Answers a connection's client has not yet taken: beyond this its next request waits until the client
    /// reads, so pipelining without reading cannot fill the server's memory.
    qint64 maxUnsentAnswerBytes = 1024 * 1024;
    qint64 maxWebSocketMessageBytes = 1024 * 1024;
    int maxBindingsPerJoin = 100;
    int maxChannelsPerSocket = 100;
    /// The topics, join references and filters that the channels of one realtime socket hold together: every
    /// stored change is matched against all of its filters, so without a bound one socket could hold gigabytes and
    /// make each write slow for everyone.
    qsizetype maxChannelTextPerSocket = 16 * 1024;
    /// What may wait to be sent to one realtime socket; a client that reads slower than this drains is dropped.
    qint64 maxWebSocketBacklogBytes = 64 * 1024 * 1024;
    /// Sign-in and sign-up attempts per client address, and failed sign-ins plus sign-ups per
    /// e-mail address, within the window; beyond them the auth server answers 429. 0 switches one off.
    int authAttemptsPerAddress = 300;
    int authAttemptsPerEmail = 30;
    int authWindowSeconds = 300;
    /// Table reads served at once beside the writer, each on a thread and connection of its own; 0 serves every
    /// read on the writer's thread, one request at a time.
    int readerThreads = 4;
};

} // namespace localbackend
