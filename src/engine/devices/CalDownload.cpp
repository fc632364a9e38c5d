/*
 * Turns a typed serial number into a calibration file on disk: the serial is normalised and
 * checked, put into an address and two file names, the reply is fetched into the temporary file,
 * and only a reply that parses replaces the final one. IsValidSerno has to pass before
 * MakeCalDownloadNames, which joins its strings unchecked. FetchCalFile gives its outcome as a
 * status and a text, which DownloadFailureText turns into a sentence; AcceptDownloadedCalFile is
 * the step after a status of Ok.
 */
#include "engine/devices/CalDownload.h"

#include "engine/devices/MicCalibration.h"
#include "io/FileReplace.h"
#include "io/IniFile.h"
#include "io/Paths.h"
#include "io/TextFile.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace kel {

namespace {

void InitCurlOnce() {
    // curl_global_init is not thread-safe; the first fetch may come from a helper thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared between FetchCalFile and WriteBody. libcurl reports the same write error for either kind
// of refusal, so the two flags record which one it was.
struct Sink {
    std::FILE* file = nullptr;
    std::size_t written = 0;
    std::size_t maxBytes = 0;
    bool tooLarge = false;
    bool writeFailed = false;
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t n = size * count;
    // A reply without a length can be any size; stop as soon as it passes the cap.
    if (sink->written + n > sink->maxBytes) {
        sink->tooLarge = true;
        // A return value other than n makes libcurl end the transfer with a write error.
        return 0;
    }
    if (std::fwrite(data, 1, n, sink->file) != n) {
        sink->writeFailed = true;
        return 0;
    }
    sink->written += n;
    return n;
}

// Asks libcurl to stop once the caller's flag is set; it is polled about once a second and at
// every received block.
int TransferProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which FetchCalFile maps
    // to Cancelled.
    const auto* cancel = static_cast<const std::atomic<bool>*>(user);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

// Rounds up to whole seconds, so a positive limit is not shown as 0 s: 1500 ms gives (1500 + 999)
// / 1000 = 2, and 10000 ms gives 10.
std::string Seconds(long ms) {
    return std::to_string((ms + 999) / 1000) + " s";
}

void RemoveQuietly(const fs::path& p) {
    std::error_code ec;
    fs::remove(p, ec);
}

} // namespace

std::string CalServerAddress() {
    std::string folder;
    GetPublicDataFolder(folder);
    std::string server;
    if (!folder.empty()) server = IniFile(folder + "Kelvora.ini").ReadString("MicPars", "CalServer", "");
    while (!server.empty() && server.back() == '/') server.pop_back();
    // A setting of slashes alone is stripped to nothing and falls back to the default as well.
    return server.empty() ? DefaultCalServer : server;
}

std::string NormalizeSerno(std::string_view typed) {
    std::string s;
    // Only the blank is dropped; a tab stays and fails IsValidSerno later. The cast matters
    // because tolower is undefined for negative char values.
    for (char c : typed)
        if (c != ' ') s += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Expects the output of NormalizeSerno: an upper-case K is refused here. The place and number of
// k's are free, so 123456k and k12345k both pass.
bool IsValidSerno(std::string_view serno) {
    if (serno.size() != 7) return false;
    for (char c : serno)
        if (!(c >= '0' && c <= '9') && c != 'k') return false;
    return true;
}

CalDownloadNames MakeCalDownloadNames(const std::string& server, const std::string& folder,
                                      const std::string& serno) {
    return {server + CalServerFolder + serno + ".kvm", folder + serno + ".kvm", folder + serno + "_.kvm"};
}

// Blocks until the transfer ends. The file is opened, and so emptied, before the connection is
// tried, so it has to be a temporary name and not a calibration in use.
DownloadResult FetchCalFile(const std::string& url, const fs::path& file, const DownloadLimits& limits,
                            const std::atomic<bool>* cancel) {
    InitCurlOnce();
    DownloadResult r;
    Sink sink;
    sink.maxBytes = limits.maxBytes;
    sink.file = std::fopen(file.c_str(), "wb");
    if (sink.file == nullptr) {
        r.status = DownloadStatus::FileError;
        r.detail = "cannot create " + file.string();
        return r;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        std::fclose(sink.file);
        RemoveQuietly(file);
        // The status stays NetworkError, the default of DownloadResult.
        r.detail = "no transfer handle";
        return r;
    }
    // libcurl writes here during the transfer, so the buffer must outlive the handle. It starts
    // empty so that a missing message can be told apart below.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, limits.connectTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, limits.totalTimeoutMs);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 3L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Signals must not be used for the timeouts when the fetch runs on a helper thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Kelvora");
    if (cancel != nullptr) {
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TransferProgress);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancel);
        // The progress callback is off by default and is called only once NOPROGRESS is 0.
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode rc = curl_easy_perform(curl);
    // Must be read before the cleanup frees the handle; the code is 0 when no reply came.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &r.httpCode);
    curl_easy_cleanup(curl);
    // fclose writes out what is still buffered, so a full disk may show only here.
    const bool closed = std::fclose(sink.file) == 0;

    // The cause is tested before the symptom: an oversized or unwritable body also ends with a
    // libcurl write error, which would otherwise read as NetworkError. The HTTP code counts only
    // once the transfer itself succeeded.
    if (rc == CURLE_ABORTED_BY_CALLBACK)
        r.status = DownloadStatus::Cancelled;
    else if (sink.tooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        r.status = DownloadStatus::TooLarge;
    else if (sink.writeFailed || (rc == CURLE_OK && !closed))
        r.status = DownloadStatus::FileError;
    else if (rc == CURLE_OPERATION_TIMEDOUT)
        r.status = DownloadStatus::Timeout;
    else if (rc != CURLE_OK)
        r.status = DownloadStatus::NetworkError;
    else if (r.httpCode != 200)
        r.status = DownloadStatus::HttpError;
    else
        r.status = DownloadStatus::Ok;
    r.detail = error[0] != '\0' ? error : curl_easy_strerror(rc);
    if (r.status != DownloadStatus::Ok) RemoveQuietly(file);
    return r;
}

std::string DownloadFailureText(const DownloadResult& result, const DownloadLimits& limits) {
    switch (result.status) {
    case DownloadStatus::Ok:
        return {};
    case DownloadStatus::Timeout: {
        // The transfer library says which of its two limits ran out.
        const bool connecting = result.detail.find("Connection timed out") != std::string::npos;
        return "the server did not answer within " +
               Seconds(connecting ? limits.connectTimeoutMs : limits.totalTimeoutMs) + " (" + result.detail +
               ")";
    }
    case DownloadStatus::HttpError:
        return result.httpCode == 404 ? "the server has no such file (HTTP 404)"
                                      : "the server answered HTTP " + std::to_string(result.httpCode);
    case DownloadStatus::TooLarge:
        return "the reply is larger than " + std::to_string(limits.maxBytes / 1024) +
               " kB, too large for a calibration file";
    case DownloadStatus::FileError:
        return "the file could not be written (" + result.detail + ")";
    case DownloadStatus::Cancelled:
        return "the transfer was cancelled";
    case DownloadStatus::NetworkError:
        break;
    }
    return "no connection to the server (" + result.detail + ")";
}

bool AcceptDownloadedCalFile(const CalDownloadNames& names, std::string* why) {
    std::vector<std::string> lines;
    std::string reason;
    ReadTextLines(names.tempFile, lines, reason);
    bool ok = false;
    MicCalFile check;
    // A reply of 50 lines is refused here, one of 51 goes on to the parser.
    if (lines.size() <= static_cast<std::size_t>(NotFoundLineCount)) {
        reason =
            "the reply is not a calibration file (" + std::to_string(NotFoundLineCount) + " lines or fewer)";
    } else if (ReadMicCalFile(names.tempFile, check) != MicCalFileStatus::Ok) {
        // The load shows the calibration's own load error and takes nothing.
        LoadMicCalFile(names.tempFile, false);
        reason = "the reply is not a calibration file: " + check.Why;
    } else {
        std::error_code ec;
        // rename replaces an existing final file in one step, and only with a checked calibration.
        fs::rename(names.tempFile, names.finalFile, ec);
        if (ec)
            reason = "the file could not be put in place (" + ec.message() + ")";
        else if (!(ok = LoadMicCalFile(names.finalFile, false)))
            reason = "the file could not be read back";
    }
    RemoveQuietly(names.tempFile);
    if (why != nullptr) *why = reason;
    return ok;
}

bool CopyFileIntoFolder(const std::string& source, const std::string& folder, std::string* dest) {
    std::string name;
    NameFromPath(source, name);
    const fs::path target = fs::path(folder) / name;
    if (dest != nullptr) *dest = target.string();
    // equivalent returns false with an error when the target does not exist yet; that error is not
    // looked at, and copy_file sets ec anew.
    std::error_code ec;
    // Copying a file onto itself would first empty it.
    if (fs::equivalent(source, target, ec)) return true;
    // A short temporary name: a calibration file may have any name its folder allows.
    std::string why;
    const fs::path temp = CreateTemporaryBeside(target.string(), why);
    if (temp.empty()) return false;
    fs::copy_file(source, temp, fs::copy_options::overwrite_existing, ec);
    // Runs only after a complete copy; a failure of either step leaves ec set and an existing
    // target as it was.
    if (!ec) fs::rename(temp, target, ec);
    if (ec) {
        RemoveQuietly(temp);
        return false;
    }
    return true;
}

} // namespace kel
