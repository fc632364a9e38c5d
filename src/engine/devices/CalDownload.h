#pragma once
// Fetching a microphone's calibration file from the calibration server by its serial number, and the
// file steps around it: the serial's form, the address, the temporary and final file names, the
// check of the reply and the copy into the public data folder.
//
// FetchCalFile touches no program state and may run on any thread (the calibration dialog runs it on
// a helper thread so that its window keeps painting); everything else runs on the window thread.

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kel {

// The server's address when "Kelvora.ini" [MicPars] "CalServer" names none.
inline constexpr const char* DefaultCalServer = "https://www.kelvora.com";
// Where the server keeps the files, below its address.
inline constexpr const char* CalServerFolder = "/Content/data/MicrophoneCalibrations/Kelvora/";
// A reply of this many lines or fewer is the server's way of saying it has no such file.
inline constexpr int NotFoundLineCount = 50;

// The server address: [MicPars] "CalServer" of "Kelvora.ini" in the public data folder, without a
// trailing "/"; DefaultCalServer when the key is missing or empty or there is no data folder.
std::string CalServerAddress();

// The serial as typed, with every blank removed and in lower case.
std::string NormalizeSerno(std::string_view typed);
// A serial fit to be sent: exactly 7 characters, each a digit or "k". It is the only thing that keeps
// the serial safe inside the address and the file names.
bool IsValidSerno(std::string_view serno);

struct CalDownloadNames {
    std::string url;       // server + CalServerFolder + serno + ".kvm"
    std::string finalFile; // folder + serno + ".kvm"
    std::string tempFile;  // folder + serno + "_.kvm"
};
// folder is the public data folder with its trailing "/".
CalDownloadNames MakeCalDownloadNames(const std::string& server, const std::string& folder,
                                      const std::string& serno);

struct DownloadLimits {
    long connectTimeoutMs = 10000;
    long totalTimeoutMs = 30000;
    std::size_t maxBytes = 1u << 20; // a calibration file is a few kB
};

enum class DownloadStatus {
    Ok,           // HTTP 200 and the whole body is in the file
    NetworkError, // no connection, refused, reset, bad address
    Timeout,      // the connection or the whole transfer took too long
    HttpError,    // any status but 200
    TooLarge,     // the body exceeded maxBytes; the transfer was stopped
    FileError,    // the file could not be written
    Cancelled,    // the caller's cancel flag stopped the transfer
};

struct DownloadResult {
    DownloadStatus status = DownloadStatus::NetworkError;
    long httpCode = 0;
    std::string detail; // the transfer library's text, for the log
};

// HTTP(S) GET of url into file (replaced; on every failure it is removed again). Follows at most 3
// redirects, http and https only. When cancel is given and becomes true, the transfer stops within
// about a second (Cancelled).
DownloadResult FetchCalFile(const std::string& url, const std::filesystem::path& file,
                            const DownloadLimits& limits, const std::atomic<bool>* cancel = nullptr);

// Why a transfer did not deliver a file, in the user's words ("the server did not answer within 30 s",
// "the server has no such file (HTTP 404)", ...); empty for Ok.
std::string DownloadFailureText(const DownloadResult& result, const DownloadLimits& limits);

// The second half of a download, once the reply is in names.tempFile: a reply of NotFoundLineCount
// lines or fewer counts as not found; otherwise the file must read as a calibration (a file that does
// not shows the calibration's load error and is never made current). Only then does the final file
// take the temporary file's place and load (MicCalFileName names it). The temporary file is gone
// afterwards in every case. Returns whether the calibration was taken; why (optional) receives the
// reason when not.
bool AcceptDownloadedCalFile(const CalDownloadNames& names, std::string* why = nullptr);

// Copies a file into a folder under its own name through a temporary file and a rename, so that a
// failed copy leaves an existing file whole. A file that already is that copy is left alone (true).
// dest (optional) receives the copy's path.
bool CopyFileIntoFolder(const std::string& source, const std::string& folder, std::string* dest = nullptr);

} // namespace kel
