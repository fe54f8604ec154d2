/*
 * Copies the program's settings (Params and DownloadDirs) into the fixed-layout record that
 * plug-ins receive. The text fields point into function-static strings. Each call overwrites those
 * strings, so a record's pointers hold only until the next call.
 */
#include "shell/params_record.h"

namespace quarrow {

TParamsRecord MakeParamsRecord() {
    // Text the record points at; kept until the next call.
    static std::string pathPrefix, urlPrefix, entryName, dds;
    pathPrefix = Params.PathPrefix;
    urlPrefix = Params.URLPrefix;
    entryName = Params.EntryName;
    // DDs joins the directories with CR LF and adds nothing after the last one: "/a" and "/b" give
    // "/a\r\n/b", and no directories give an empty text.
    dds.clear();
    for (size_t i = 0; i < DownloadDirs.size(); ++i) {
        if (i) dds += "\r\n";
        dds += DownloadDirs[i];
    }

    TParamsRecord r{};
    r.PathPrefix = pathPrefix.c_str();
    r.URLPrefix = urlPrefix.c_str();
    r.UseProxy = Params.UseProxy;
    r.ProxyType = Params.ProxyType;
    r.TimeOut = Params.TimeOut;
    // Assign cuts a text longer than the field: a 60-character proxy address keeps its first 50
    // characters.
    r.ProxyAddr.Assign(Params.ProxyAddr);
    r.ProxyPort = Params.ProxyPort;
    r.FTPProxy = Params.FTPProxy;
    r.FTPPrxAddr.Assign(Params.FTPPrxAddr);
    r.FTPPrxPort = Params.FTPPrxPort;
    r.HTTPCount = Params.HTTPCount;
    r.DefaultDoc.Assign(Params.DefaultDoc);
    r.OnDrop = Params.OnDrop;
    r.AcceptDrop = Params.AcceptDrop;
    r.SysTray = Params.SysTray;
    r.Pause = Params.Pause;
    r.HTTPStart = Params.HTTPStart;
    r.HTTPPort = Params.HTTPPort;
    r.FConnect = Params.FConnect;
    r.FProgress = Params.FProgress;
    r.FDisconnect = Params.FDisconnect;
    r.FDetails = Params.FDetails;
    r.LogClear = Params.LogClear;
    r.LogLimit = Params.LogLimit;
    r.EntryName = entryName.c_str();
    r.AConnect = Params.AConnect;
    r.ADisconn = Params.ADisconn;
    r.ADiscTime = Params.ADiscTime;
    r.Retries = Params.Retries;
    r.UseLog = Params.UseLog;
    r.TrackLog = Params.TrackLog;
    r.ConnRetries = Params.ConnRetries;
    r.LowMemory = Params.LowMemory;
    r.DiskSpace = Params.DiskSpace;
    r.DDs = dds.c_str();
    r.IECookies = Params.IECookies;
    r.FTPPasv = Params.FTPPasv;
    return r;
}

}  // namespace quarrow
