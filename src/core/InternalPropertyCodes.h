#pragma once
// The keys and codes of the library's internal properties: short status dictionaries that travel
// with the session's events.
namespace tovik {

struct InternalPropertyKey {
    static constexpr const char* RecordingStatus = "rs";
    static constexpr const char* Reason = "re";
    static constexpr const char* AppLifecycle = "al";
    static constexpr const char* LowBatteryMode = "lbm";  // boolean
    static constexpr const char* BuildType = "bt";
    static constexpr const char* BuildNumber = "bn";
    static constexpr const char* TestFlight = "tstr";     // boolean YES
    static constexpr const char* Development = "dev";     // boolean YES
    static constexpr const char* ReplayUploadConfig = "crc";
};

struct RecordingStatusCode {
    static constexpr const char* Started = "sta";
    static constexpr const char* Stopped = "sto";
    static constexpr const char* FinishingFile = "pss";
    static constexpr const char* FileFinished = "psc";
    static constexpr const char* StitchingBegan = "gvs";
    static constexpr const char* MergeBegins = "gvp";
    static constexpr const char* ExportWaiting = "gvw";
    static constexpr const char* ExportRunning = "gvx";
    static constexpr const char* ExportCompleted = "gvc";
    static constexpr const char* StitchingFailed = "gve";          // with a reason
    static constexpr const char* Disabled = "dis";
    static constexpr const char* ReplayDisabledForAllSessions = "srdas";
    static constexpr const char* UploadAttempt = "wup";
    static constexpr const char* NotUploadedLowBattery = "vnulbm";
    static constexpr const char* NotUploadedNetwork = "vnucwo";
    static constexpr const char* NotUploadedNotPlayable = "vnunr";
    static constexpr const char* Uploading = "uv";
    static constexpr const char* UploadSucceeded = "vus";
    static constexpr const char* UploadFailed = "vuf";             // with a reason
    // A window threw while a frame was drawn: the frame was written without it (with a reason).
    static constexpr const char* FrameWithoutWindow = "fwo";
};

// The reason "re" sent alone.
struct TerminationReasonCode {
    static constexpr const char* AppTerminating = "at";
};

struct AppLifecycleCode {
    static constexpr const char* WillEnterForeground = "wef";
    static constexpr const char* DidBecomeActive = "dba";
    static constexpr const char* InactiveAgain = "nc";
    static constexpr const char* WillResignActive = "wra";
    static constexpr const char* DidEnterBackground = "deb";
    static constexpr const char* WillTerminate = "wt";
};

struct BuildTypeCode {
    static constexpr const char* AppStore = "as";
    static constexpr const char* TestFlight = "tf";
    static constexpr const char* Development = "d";
};

}  // namespace tovik
