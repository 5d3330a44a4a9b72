// HTTP(S) GET into memory on libcurl (Schannel, so Windows checks the
// server's certificate against its own store).
#pragma once
#include <cstddef>
#include <string>

// A downloaded body: exactly the bytes that were kept of it.
struct HttpMemory;

void HttpStart();
void HttpEnd();

// The connect time-out of the calling thread's later downloads.
void HttpSetConnectTimeout(int milliseconds);

// GET `url`, following redirects, offering gzip and handing over the decoded
// body. Null when the transfer failed or the final status (after the
// redirects) is not 2xx. At most
// HttpKeptBytes are kept: a longer body stops the transfer and comes back
// with that many bytes, so its size still tells that it was too long.
// Blocks the calling thread, which meanwhile serves sent messages only (the
// low-level keyboard hook arrives as one) and leaves posted and input
// messages queued.
HttpMemory* HttpDownloadToMemory(const std::wstring& url);
size_t HttpMemorySize(const HttpMemory* memory);
const unsigned char* HttpMemoryData(const HttpMemory* memory);
void HttpFreeMemory(HttpMemory* memory);

// Test seam: sees each number or text option that a transfer sets, on the
// transfer's thread, with libcurl's answer to it; nullptr for none.
struct HttpOptionSet {
    int option;          // a CURLoption
    long number;         // for a number option
    std::string text;    // for a text option
    int result;          // the CURLcode that setting it gave
};
using HttpOptionObserver = void (*)(const HttpOptionSet& set);
void SetHttpOptionObserver(HttpOptionObserver observer);

inline constexpr size_t HttpKeptBytes = 17;
// Limits of a whole transfer and of the redirects followed.
inline constexpr int HttpTransferTimeout = 15000;
inline constexpr int HttpMaxRedirects = 10;
inline constexpr const char* HttpUserAgent = "Mozilla/5.0 Gecko/41.0 Firefox/41.0";
