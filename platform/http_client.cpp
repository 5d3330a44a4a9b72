#include "platform/http_client.h"

#include <curl/curl.h>
#include <windows.h>

#include <new>

#include "platform/system_libraries.h"
#include "platform/text.h"
#include "platform/worker_thread.h"

struct HttpMemory {
    std::string bytes;
};

namespace {

thread_local int connectTimeout = 0;

struct Transfer {
    std::string url;
    long connectTimeout = 0;
    std::string body;
    bool overflow = false;
    CURLcode code = CURLE_FAILED_INIT;
    long status = 0;  // of the last response, after the redirects
};

size_t KeepBody(char* data, size_t size, size_t count, void* target) {
    auto* transfer = static_cast<Transfer*>(target);
    size_t n = size * count;
    size_t room = HttpKeptBytes - transfer->body.size();
    if (n > room) {
        // More than the caller can use: keep enough to tell it so and stop,
        // so that a huge or endless body neither blocks nor fills memory.
        transfer->body.append(data, room);
        transfer->overflow = true;
        return 0;
    }
    transfer->body.append(data, n);
    return n;
}

HttpOptionObserver optionObserver = nullptr;

void SetNumber(CURL* curl, CURLoption option, long value) {
    CURLcode result = curl_easy_setopt(curl, option, value);
    if (optionObserver) optionObserver({static_cast<int>(option), value, std::string(), static_cast<int>(result)});
}

void SetText(CURL* curl, CURLoption option, const char* value) {
    CURLcode result = curl_easy_setopt(curl, option, value);
    if (optionObserver) optionObserver({static_cast<int>(option), 0, value, static_cast<int>(result)});
}

void RunTransfer(Transfer& transfer) {
    CURL* curl = curl_easy_init();
    if (!curl) return;
    SetText(curl, CURLOPT_URL, transfer.url.c_str());
    // Only the web: no file:// or other scheme, also not through a redirect.
    SetText(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    SetText(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    SetNumber(curl, CURLOPT_NOSIGNAL, 1L);
    SetNumber(curl, CURLOPT_FOLLOWLOCATION, 1L);
    SetNumber(curl, CURLOPT_MAXREDIRS, static_cast<long>(HttpMaxRedirects));
    SetText(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    SetText(curl, CURLOPT_USERAGENT, HttpUserAgent);
    SetNumber(curl, CURLOPT_CONNECTTIMEOUT_MS, transfer.connectTimeout);
    SetNumber(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(HttpTransferTimeout));
    // libcurl's defaults, set all the same so that they are seen to hold:
    // the server's certificate is checked, and so is its name in it.
    SetNumber(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    SetNumber(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Schannel's revocation check fails outright when the revocation server
    // cannot be reached; best effort keeps that from failing every check
    // offline.
    SetNumber(curl, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_REVOKE_BEST_EFFORT));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, KeepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    transfer.code = curl_easy_perform(curl);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &transfer.status);
    curl_easy_cleanup(curl);
}

// The libraries that libcurl binds on first call, looked at before every
// transfer: once loaded, that costs next to nothing.
bool CurlLibrariesLoad() {
    return LoadSystemLibrary("ws2_32.dll") && LoadSystemLibrary("crypt32.dll") && LoadSystemLibrary("bcrypt.dll");
}

// libcurl's global start loads Winsock and the security libraries, which
// takes longer than a key event may wait for the hook, so it runs on the
// transfer's thread; one transfer at a time makes it safe there. Most runs
// never check for a version, so it waits for the first download.
bool curlStarted = false;

bool StartCurlOnce() {
    if (!curlStarted) curlStarted = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return curlStarted;
}

void TransferThread(void* parameter) {
    if (CurlLibrariesLoad() && StartCurlOnce()) RunTransfer(*static_cast<Transfer*>(parameter));
}

}  // namespace

void HttpStart() {}

void HttpEnd() {
    if (curlStarted) curl_global_cleanup();
    curlStarted = false;
}

void HttpSetConnectTimeout(int milliseconds) { connectTimeout = milliseconds; }

void SetHttpOptionObserver(HttpOptionObserver observer) { optionObserver = observer; }

HttpMemory* HttpDownloadToMemory(const std::wstring& url) {
    Transfer transfer;
    transfer.url = WideToUtf8(url);
    transfer.connectTimeout = connectTimeout;
    RunOnWorkerThread(TransferThread, &transfer);
    bool complete = transfer.code == CURLE_OK || (transfer.code == CURLE_WRITE_ERROR && transfer.overflow);
    // An error page (a missing file's 404, a server's 500) is the server's
    // text about the failure, not the body that was asked for.
    bool success = transfer.status >= 200 && transfer.status <= 299;
    if (!complete || !success) return nullptr;
    auto* memory = new (std::nothrow) HttpMemory;
    if (memory) memory->bytes = std::move(transfer.body);
    return memory;
}

size_t HttpMemorySize(const HttpMemory* memory) { return memory ? memory->bytes.size() : 0; }

const unsigned char* HttpMemoryData(const HttpMemory* memory) {
    return memory ? reinterpret_cast<const unsigned char*>(memory->bytes.data()) : nullptr;
}

void HttpFreeMemory(HttpMemory* memory) { delete memory; }
