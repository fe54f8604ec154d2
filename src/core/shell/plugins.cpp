/*
 * Loads the .so plug-ins of the data directory's plug-ins folder. The folder must be trusted. Each
 * library is opened relative to the folder's descriptor, checked on that descriptor, and probed in
 * a child process. It is then checked again by name against what was probed. Only then is it
 * loaded here, has QWPInit and QWPDone resolved, is kept in a process-wide list, and gets QWPInit
 * with a copy of the settings record. UnloadPlugins later calls each QWPDone once, and FreePlugins
 * or process exit releases the libraries.
 */
#include "shell/plugins.h"

#include "shell/params_record.h"
#include "shell/plugin_files.h"
#include "shell/plugin_probe.h"

#include <quarrow/plugin.h>

#include <QDir>
#include <QLibrary>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <type_traits>

namespace quarrow {

// The record plug-ins receive is the program's own record, copied byte for
// byte: every field must sit where the public header says.
#define QUARROW_SAME_FIELD(f)                                                                 \
    static_assert(offsetof(TParamsRecord, f) == offsetof(::TParams, f) &&                    \
                      sizeof(TParamsRecord::f) == sizeof(::TParams::f),                       \
                  "include/quarrow/plugin.h and shell/params_record.h disagree on " #f)
// Each field's offset and size must match the public TParams, so that the memcpy in LoadPlugins
// lands every value in the field of the same name.
QUARROW_SAME_FIELD(PathPrefix);
QUARROW_SAME_FIELD(URLPrefix);
QUARROW_SAME_FIELD(UseProxy);
QUARROW_SAME_FIELD(ProxyType);
QUARROW_SAME_FIELD(TimeOut);
QUARROW_SAME_FIELD(ProxyAddr);
QUARROW_SAME_FIELD(ProxyPort);
QUARROW_SAME_FIELD(FTPProxy);
QUARROW_SAME_FIELD(FTPPrxAddr);
QUARROW_SAME_FIELD(FTPPrxPort);
QUARROW_SAME_FIELD(HTTPCount);
QUARROW_SAME_FIELD(DefaultDoc);
QUARROW_SAME_FIELD(OnDrop);
QUARROW_SAME_FIELD(AcceptDrop);
QUARROW_SAME_FIELD(SysTray);
QUARROW_SAME_FIELD(Pause);
QUARROW_SAME_FIELD(HTTPStart);
QUARROW_SAME_FIELD(HTTPPort);
QUARROW_SAME_FIELD(FConnect);
QUARROW_SAME_FIELD(FProgress);
QUARROW_SAME_FIELD(FDisconnect);
QUARROW_SAME_FIELD(FDetails);
QUARROW_SAME_FIELD(LogClear);
QUARROW_SAME_FIELD(LogLimit);
QUARROW_SAME_FIELD(EntryName);
QUARROW_SAME_FIELD(AConnect);
QUARROW_SAME_FIELD(ADisconn);
QUARROW_SAME_FIELD(ADiscTime);
QUARROW_SAME_FIELD(Retries);
QUARROW_SAME_FIELD(UseLog);
QUARROW_SAME_FIELD(TrackLog);
QUARROW_SAME_FIELD(ConnRetries);
QUARROW_SAME_FIELD(LowMemory);
QUARROW_SAME_FIELD(DiskSpace);
QUARROW_SAME_FIELD(DDs);
QUARROW_SAME_FIELD(IECookies);
QUARROW_SAME_FIELD(FTPPasv);
#undef QUARROW_SAME_FIELD
// Equal sizes mean copying sizeof params moves the whole record and nothing beyond it. Trivial
// copyability makes a byte copy a valid way to fill TParams.
static_assert(sizeof(TParamsRecord) == sizeof(::TParams));
static_assert(std::is_trivially_copyable_v<TParamsRecord> && std::is_trivially_copyable_v<::TParams>);

namespace {

struct Plugin {
    // Held by pointer, so the QLibrary keeps its address when the vector grows or Plugins move.
    std::unique_ptr<QLibrary> Library;
    QWPDoneProc Done = nullptr;
    // Set once QWPDone has been considered, so a second UnloadPlugins never calls it again.
    bool ShutDown = false;
};

// The plug-in list: created empty at start, its libraries released at
// process end (after the application object is gone, so that nothing of
// theirs is still in use).
struct PluginList {
    std::vector<Plugin> Items;
    ~PluginList() { Free(); }
    void Free() {
        // Clearing after unloading leaves the list empty, so the destructor's Free after an
        // earlier FreePlugins does nothing more.
        for (Plugin& plugin : Items) plugin.Library->unload();
        Items.clear();
    }
};

PluginList& Plugins() {
    // A function-local static is built on first use and destroyed at process end, when ~PluginList
    // releases the libraries.
    static PluginList list;
    return list;
}

std::string Line(const QString& path, const QString& text) {
    return QString("Plug-in %1: %2").arg(QDir::toNativeSeparators(path), text).toStdString();
}

std::string FolderLine(const QString& path, const QString& text) {
    return QString("Plug-in folder %1: not used: %2").arg(QDir::toNativeSeparators(path), text).toStdString();
}

// Runs an entry point; what it throws comes back as text.
template <typename Call>
QString Guarded(Call&& call) {
    try {
        // Success gives an empty text. A std::exception gives its what() text, and anything else
        // thrown gives a fixed text.
        call();
        return {};
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QString("an exception of unknown type");
    }
}

std::function<void(const std::string&)>& CheckedHook() {
    // Empty unless SetPluginCheckedHook sets it. When set, it runs between the probe and the
    // recheck by name.
    static std::function<void(const std::string&)> hook;
    return hook;
}

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        // A negative descriptor from a failed open is never closed.
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// Opens the library name of the folder and checks it on the descriptor;
// why sets why it must not be loaded.
int OpenChecked(int folderFd, const QString& name, struct stat& checked, QString& why) {
    // O_NONBLOCK: a named pipe must not keep the window waiting for a writer.
    const int fd = ::openat(folderFd, QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    // errno comes from openat or fstat, whichever failed. The descriptor is returned even when why
    // is set, so the caller's Descriptor closes it.
    if (fd < 0 || ::fstat(fd, &checked) != 0) why = QString::fromLocal8Bit(std::strerror(errno));
    else if (!S_ISREG(checked.st_mode)) why = "it is not a file";
    else why = QString::fromStdString(UntrustedBecause(checked));
    return fd;
}

// True when path still names the file checked on library, unchanged, and
// it is still trusted: the checking program saw the same library that is
// loaded here.
bool StillTheCheckedFile(const QString& path, const Descriptor& library, const struct stat& checked) {
    struct stat now {}, named {};
    // fstat of the held descriptor and stat of the name, which follows links, must both match the
    // checked attributes. The named file must also still be trusted.
    return ::fstat(library.get(), &now) == 0 && ::stat(QFile::encodeName(path).constData(), &named) == 0 &&
           SameUnchangedFile(checked, now) && SameUnchangedFile(checked, named) && UntrustedBecause(named).empty();
}

}  // namespace

void SetPluginCheckedHook(std::function<void(const std::string& path)> hook) { CheckedHook() = std::move(hook); }

void LoadPlugins(const std::string& dataDir, void* application, TQueueManager* engine, const PluginLog& log) {
    const QDir folder(QString::fromStdString(dataDir) + "/plug-ins");
    // A missing folder is not an error and logs nothing.
    if (!folder.exists()) return;
    const Descriptor folderFd(::open(QFile::encodeName(folder.absolutePath()).constData(),
                                     O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    if (folderFd.get() < 0 || ::fstat(folderFd.get(), &folderStat) != 0) {
        log(FolderLine(folder.absolutePath(), QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    if (const std::string why = UntrustedBecause(folderStat); !why.empty()) {
        log(FolderLine(folder.absolutePath(), QString::fromStdString(why)));
        return;
    }
    // Regular files matching "*.so", hidden ones included, sorted by name; that order is the load,
    // init and shutdown order.
    const QStringList names =
        folder.entryList({"*.so"}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    // Looked up once per call. When empty, ProbePluginLibrary refuses every library.
    const QString probe = PluginProbeProgram();
    for (const QString& name : names) {
        const QString path = folder.absoluteFilePath(name);
        // A library that cannot be loaded is skipped, and the ones after it
        // are still tried.
        struct stat checked {};
        QString untrusted;
        const Descriptor library(OpenChecked(folderFd.get(), name, checked, untrusted));
        if (!untrusted.isEmpty()) {
            log(Line(path, "not loaded: " + untrusted));
            continue;
        }
        const QString refused = ProbePluginLibrary(probe, path);
        if (!refused.isEmpty()) {
            log(Line(path, "not loaded: " + refused));
            continue;
        }
        // The hook runs after the probe and before the recheck, so a change to the file during
        // that gap shows in the recheck.
        if (CheckedHook()) CheckedHook()(path.toStdString());
        if (!StillTheCheckedFile(path, library, checked)) {
            log(Line(path, "not loaded: it changed while it was being checked"));
            continue;
        }
        Plugin plugin;
        plugin.Library = std::make_unique<QLibrary>();
        // The second load, in this process. It happens only after the probe loaded the same
        // unchanged file.
        if (!LoadPluginLibrary(*plugin.Library, path)) {
            log(Line(path, "not loaded: " + plugin.Library->errorString()));
            continue;
        }
        auto init = reinterpret_cast<QWPInitProc>(plugin.Library->resolve("QWPInit"));
        plugin.Done = reinterpret_cast<QWPDoneProc>(plugin.Library->resolve("QWPDone"));
        // A library with neither entry point is unloaded and not kept. One with only QWPDone is
        // kept.
        if (!init && !plugin.Done) {
            log(Line(path, "not loaded: it has neither QWPInit nor QWPDone"));
            plugin.Library->unload();
            continue;
        }
        // The library is listed before QWPInit runs, so even if QWPInit throws, its QWPDone is
        // still called at shutdown.
        Plugins().Items.push_back(std::move(plugin));
        if (!init) continue;  // kept, and never called at start
        // Built afresh for each library. Its text pointers refer to the statics of
        // MakeParamsRecord.
        const TParamsRecord record = MakeParamsRecord();
        ::TParams params;
        std::memcpy(&params, &record, sizeof params);
        const QString failed = Guarded([&] { init(application, engine, params); });
        if (!failed.isEmpty()) log(Line(path, "QWPInit failed: " + failed));
    }
}

void UnloadPlugins(const PluginLog& log) {
    bool stopped = false;
    for (Plugin& plugin : Plugins().Items) {
        // Skipped when already handled by an earlier call.
        if (plugin.ShutDown) continue;
        plugin.ShutDown = true;
        // After a failure, each remaining plug-in is still marked ShutDown but its QWPDone is not
        // called. With A, B and C, if B's QWPDone throws, A and B are called, C is not, and all
        // three are marked.
        if (stopped || !plugin.Done) continue;
        const QString failed = Guarded(plugin.Done);
        if (!failed.isEmpty()) {
            log(Line(plugin.Library->fileName(), "QWPDone failed: " + failed +
                                                     "; the plug-ins after it are not shut down"));
            stopped = true;
        }
    }
}

// Unloads every library and empties the list. It belongs after UnloadPlugins, because a QWPDone of
// an unloaded library can no longer be called.
void FreePlugins() { Plugins().Free(); }

std::vector<std::string> LoadedPlugins() {
    std::vector<std::string> paths;
    // Paths in load order. Empty after FreePlugins.
    for (const Plugin& plugin : Plugins().Items) paths.push_back(plugin.Library->fileName().toStdString());
    return paths;
}

}  // namespace quarrow
