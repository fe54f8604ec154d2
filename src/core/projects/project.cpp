/*
 * Stores, copies and resets the settings of a Project (TDClass), and keeps the process-wide
 * counter that gives each Project its IID. ReadFrom pulls every key from the stream's current
 * section and fills in defaults for keys that are missing or 0. WriteTo writes the same keys back;
 * the newer optional keys are written only when they differ from the value ReadFrom would give a
 * missing key, so a round trip restores them. New Projects take their extension lists from
 * DefaultTemplate when it is set, and ResetToDefaults restores the factory values.
 */
#include "projects/project.h"

#include "platform/host_list.h"
#include "platform/text_lines.h"

#include <climits>

namespace quarrow {

// Starts at 1, so 0 is never handed out; ReadFrom treats an IID of 0 as "none yet".
int NextIID = 1;
TDClass* DefaultTemplate = nullptr;

// Returns the current counter and advances it. Once it reaches INT_MAX, every later call returns
// INT_MAX.
int AllocateIID() {
    const int id = NextIID;
    if (NextIID < INT_MAX) ++NextIID;
    return id;
}

// Keeps IIDs read from a stream from being handed out again. With NextIID 5, noting 9 moves it to
// 10, while noting 3 leaves it at 5; INT_MAX is kept as is so it cannot overflow.
void NoteIID(int iid) {
    if (iid >= NextIID) NextIID = iid == INT_MAX ? INT_MAX : iid + 1;
}

// TrustedHosts is a single string, and the host list code does the matching.
bool ProjectTrustsHost(const TDClass& project, const std::string& host) {
    return HostListHas(project.TrustedHosts, host);
}

// ReadFrom uses this list when SessionEx is missing, and WriteTo leaves the key out when the list
// is equal to it.
std::vector<std::string> DefaultSessionExclude() { return {"logout", "log-out", "logoff", "signout", "sign-out"}; }

// Each list holds extensions separated by CR LF, without dots. An index outside 0..ftCount-1 gives
// an empty string.
std::string FactoryExtensions(int category) {
    // The older types come first, so a state line written against them still
    // marks the same entries; today's web types follow. Fonts have no category
    // of their own and stay in Other.
    static const char* const kLists[ftCount] = {
        "html\r\nhtm\r\nasp\r\nstm\r\nstml\r\nidc\r\nshtml\r\nhtx\r\ntxt\r\ntext\r\njs\r\nxsp\r\nrxml"
        "\r\nxhtml\r\nphp\r\naspx\r\njsp",
        "gif\r\njpg\r\njpeg\r\ntif\r\ntiff\r\nxbm\r\nfif\r\nbmp"
        "\r\npng\r\nsvg\r\nsvgz\r\nwebp\r\navif\r\nico\r\napng\r\njxl",
        "mpg\r\navi\r\nani\r\nmpeg\r\nmov\r\nfli\r\nflc"
        "\r\nmp4\r\nm4v\r\nwebm\r\nogv\r\nmkv\r\nwmv",
        "wav\r\nriff\r\nmp3\r\nmid\r\nmp2"
        "\r\nogg\r\noga\r\nopus\r\nflac\r\nm4a\r\naac\r\nweba",
        "zip\r\narc\r\ngz\r\nz\r\narj\r\nlha\r\nlay\r\nlei\r\nrar\r\ncab\r\ntar"
        "\r\n7z\r\nbz2\r\nxz\r\ntgz\r\nzst",
        "",
        ""};
    return category >= 0 && category < ftCount ? kLists[category] : std::string();
}

// Captions longer than 50 characters (by Utf8Length) are cut to 47 characters plus "...". For
// example, a 60-character caption becomes 47 + 3 = 50.
std::string ShortenCaption(const std::string& caption) {
    if (Utf8Length(caption) <= 50) return caption;
    return std::string(Utf8Left(caption, 47)) + "...";
}

// Only the extension lists come from DefaultTemplate; the other FileTypes fields keep their member
// defaults.
TDClass::TDClass() {
    Kind = kKindProject;
    if (DefaultTemplate)
        for (int c = 0; c < ftCount; ++c) FileTypes[c].Exts = DefaultTemplate->FileTypes[c].Exts;
}

TDClass::~TDClass() = default;

void TDClass::ReadFrom(TAnStream& s) {
    // A missing or 0 IID gets a fresh number. Any other IID is noted so that later allocations lie
    // above it.
    IID = s.ReadInteger("IID");
    if (IID == 0) IID = AllocateIID();
    else NoteIID(IID);

    // Caption is shortened before the URL fallback, so a caption taken from the URL keeps its full
    // length.
    Caption = ShortenCaption(s.ReadString("Caption"));
    URL = s.ReadString("URL");
    if (Caption.empty()) Caption = URL;

    Img = s.ReadString("Img");
    Lev = s.ReadInteger("Lev");
    Srv = s.ReadString("Srv");
    // A missing Srv reads as "Yes", while ResetToDefaults sets "No".
    if (Srv.empty()) Srv = "Yes";

    When = s.ReadInteger("When");
    Hour = s.ReadInteger("Hour");
    Minute = s.ReadInteger("Minute");
    Weekday = s.ReadInteger("Weekday");
    Day = s.ReadInteger("Day");
    Month = s.ReadInteger("Month");
    User = s.ReadString("User");
    Psw = s.ReadString("Psw");
    ThisWay = s.ReadBoolean("ThisWay");
    LimBSize = s.ReadBoolean("LimBSize");
    LimBTSize = s.ReadBoolean("LimBTSize");
    LimBNumber = s.ReadBoolean("LimBNumber");
    LimSize = s.ReadInteger("LimSize");
    LimTSize = s.ReadInteger("LimTSize");
    LimNumber = s.ReadInteger("LimNumber");
    EnableScript = s.ReadBoolean("EnableScript");
    EnableJava = s.ReadBoolean("EnableJava");

    // 0 (also a missing key) and 1 mean on, and 2 means off. Any other value leaves SrvImg as it
    // was, because WriteTo only ever writes 1 or 2.
    const int srvImg = s.ReadInteger("SrvImg");
    if (srvImg == 0 || srvImg == 1) SrvImg = true;
    else if (srvImg == 2) SrvImg = false;

    FMGroup = s.ReadInteger("FMGroup");
    FM3Lev = s.ReadInteger("FM3Lev");
    LTranslate = s.ReadBoolean("LTranslate");
    LTMethod = s.ReadInteger("LTMethod");
    Once = s.ReadBoolean("Once");
    // A limit of 0, whether missing or written as 0, is replaced by the factory limit, so 0 cannot
    // be stored as a limit.
    if (LimSize == 0) LimSize = 1000;
    if (LimTSize == 0) LimTSize = 10000;
    if (LimNumber == 0) LimNumber = 5000;
    pswMethod = s.ReadInteger("pswMethod");

    // "FTText.Exts" marks a Project that stores its file types. Without it, the constructor's
    // extensions and flags stay untouched. Extension lists are read only for categories up to
    // ftUDef, but flags are read for every category.
    if (s.HasKey("FTText.Exts")) {
        for (int c = 0; c < ftUDef + 1; ++c)
            FileTypes[c].Exts = DecodeLines(s.ReadString(std::string(kFileCategoryKeys[c]) + ".Exts"));
        for (int c = 0; c < ftCount; ++c)
            DecodeFlagSet(s.ReadString(std::string(kFileCategoryKeys[c]) + ".B"), FileTypes[c]);
        DecodeSizes(s.ReadString("FTSizes"), FileTypes);
    }

    RSrvsBx = s.ReadInteger("RSrvsBx");
    RSrvsIn = DecodeList(s.ReadString("RSrvsIn"));
    RSrvsEx = DecodeList(s.ReadString("RSrvsEx"));
    RPathBx = s.ReadInteger("RPathBx");
    RPathIn = DecodeList(s.ReadString("RPathIn"));
    RPathEx = DecodeList(s.ReadString("RPathEx"));
    RFileBx = s.ReadInteger("RFileBx");
    RFileIn = DecodeList(s.ReadString("RFileIn"));
    RFileEx = DecodeList(s.ReadString("RFileEx"));
    RProtBx = s.ReadInteger("RProtBx");
    RProt = s.ReadInteger("RProt");
    // The dates are stored as an encoded string rather than through ReadDate, and WriteTo encodes
    // them the same way.
    LastStart = DecodeDateTimeBytes(s.ReadString("LastStart"));
    LastEnd = DecodeDateTimeBytes(s.ReadString("LastEnd"));
    S200 = s.ReadInteger("S200");
    S304 = s.ReadInteger("S304");
    S400 = s.ReadInteger("S400");
    SErr = s.ReadInteger("SErr");
    SAbr = s.ReadInteger("SAbr");
    SPar = s.ReadInteger("SPar");
    // From here on the keys may be absent, and each missing key reads as the default that WriteTo
    // leaves unwritten.
    TrustedHosts = s.ReadString("TrustedHosts");
    AdjustExtension = s.ReadBoolean("AdjustExt");
    RenderScripts = s.ReadBoolean("RenderScripts");
    WarcWrite = s.ReadBoolean("Warc");
    WarcStem = s.ReadString("WarcStem");
    WarcMaxSize = s.ReadInteger("WarcMaxSize");
    // A missing WarcCdx means on, which matches WriteTo writing the key only when it is off.
    WarcCdx = !s.HasKey("WarcCdx") || s.ReadBoolean("WarcCdx");
    if (s.HasKey("SessionEx")) SessionEx = DecodeList(s.ReadString("SessionEx"));
    else SessionEx = DefaultSessionExclude();
    UserAgent = s.ReadString("UserAgent");
    Headers = DecodeList(s.ReadString("Headers"));
    Robots = s.ReadBoolean("Robots");
    // A Project may lack any key (files written by hand or by older versions
    // hold fewer), so a short last Project is not taken as a cut file; a cut
    // shows as a line without its end or as a folder short of its children.
}

void TDClass::WriteTo(TAnStream& s) {
    s.WriteInteger("IID", IID);
    s.WriteString("Caption", Caption);
    s.WriteString("URL", URL);
    s.WriteString("Img", Img);
    s.WriteInteger("Lev", Lev);
    s.WriteString("Srv", Srv);
    s.WriteInteger("When", When);
    s.WriteInteger("Hour", Hour);
    s.WriteInteger("Minute", Minute);
    s.WriteInteger("Weekday", Weekday);
    s.WriteInteger("Day", Day);
    s.WriteInteger("Month", Month);
    s.WriteString("User", User);
    s.WriteString("Psw", Psw);
    s.WriteBoolean("ThisWay", ThisWay);
    s.WriteBoolean("LimBSize", LimBSize);
    s.WriteBoolean("LimBTSize", LimBTSize);
    s.WriteBoolean("LimBNumber", LimBNumber);
    s.WriteInteger("LimSize", LimSize);
    s.WriteInteger("LimTSize", LimTSize);
    s.WriteInteger("LimNumber", LimNumber);
    s.WriteBoolean("EnableScript", EnableScript);
    s.WriteBoolean("EnableJava", EnableJava);
    // 1 or 2, never 0, so ReadFrom can tell a stored value from a missing key.
    s.WriteInteger("SrvImg", SrvImg ? 1 : 2);
    s.WriteInteger("FMGroup", FMGroup);
    s.WriteInteger("FM3Lev", FM3Lev);
    s.WriteBoolean("LTranslate", LTranslate);
    s.WriteInteger("LTMethod", LTMethod);
    s.WriteBoolean("Once", Once);
    s.WriteInteger("pswMethod", pswMethod);
    // The loop bounds match ReadFrom's, and "FTText.Exts" is among the keys written, which is what
    // makes ReadFrom read the file types back.
    for (int c = 0; c < ftUDef + 1; ++c)
        s.WriteString(std::string(kFileCategoryKeys[c]) + ".Exts", EncodeLines(FileTypes[c].Exts));
    for (int c = 0; c < ftCount; ++c)
        s.WriteString(std::string(kFileCategoryKeys[c]) + ".B", EncodeFlagSet(FileTypes[c]));
    s.WriteString("FTSizes", EncodeSizes(FileTypes));
    s.WriteInteger("RSrvsBx", RSrvsBx);
    s.WriteString("RSrvsIn", EncodeList(RSrvsIn));
    s.WriteString("RSrvsEx", EncodeList(RSrvsEx));
    s.WriteInteger("RPathBx", RPathBx);
    s.WriteString("RPathIn", EncodeList(RPathIn));
    s.WriteString("RPathEx", EncodeList(RPathEx));
    s.WriteInteger("RFileBx", RFileBx);
    s.WriteString("RFileIn", EncodeList(RFileIn));
    s.WriteString("RFileEx", EncodeList(RFileEx));
    s.WriteInteger("RProtBx", RProtBx);
    s.WriteInteger("RProt", RProt);
    s.WriteString("LastStart", EncodeDateTimeBytes(LastStart));
    s.WriteString("LastEnd", EncodeDateTimeBytes(LastEnd));
    s.WriteInteger("S200", S200);
    s.WriteInteger("S304", S304);
    s.WriteInteger("S400", S400);
    s.WriteInteger("SErr", SErr);
    s.WriteInteger("SAbr", SAbr);
    s.WriteInteger("SPar", SPar);
    // Each key below is written only when it differs from the value ReadFrom gives a missing key,
    // so Projects with default settings keep the shorter form.
    if (!TrustedHosts.empty()) s.WriteString("TrustedHosts", TrustedHosts);
    if (AdjustExtension) s.WriteBoolean("AdjustExt", AdjustExtension);
    if (RenderScripts) s.WriteBoolean("RenderScripts", RenderScripts);
    if (WarcWrite) s.WriteBoolean("Warc", WarcWrite);
    if (!WarcStem.empty()) s.WriteString("WarcStem", WarcStem);
    if (WarcMaxSize != 0) s.WriteInteger("WarcMaxSize", WarcMaxSize);
    if (!WarcCdx) s.WriteBoolean("WarcCdx", WarcCdx);
    if (SessionEx != DefaultSessionExclude()) s.WriteString("SessionEx", EncodeList(SessionEx));
    if (!UserAgent.empty()) s.WriteString("UserAgent", UserAgent);
    if (!Headers.empty()) s.WriteString("Headers", EncodeList(Headers));
    if (Robots) s.WriteBoolean("Robots", Robots);
}

// Copies the settings together with FolderNode and ProgressText, which WriteTo does not store;
// Kind is not copied. Returning early on self-assignment skips a pointless copy of every field.
void TDClass::Assign(const TDClass& o) {
    if (&o == this) return;
    Caption = o.Caption;
    IID = o.IID;
    URL = o.URL;
    Img = o.Img;
    Lev = o.Lev;
    Srv = o.Srv;
    User = o.User;
    Psw = o.Psw;
    ThisWay = o.ThisWay;
    When = o.When;
    Hour = o.Hour;
    Minute = o.Minute;
    Weekday = o.Weekday;
    Day = o.Day;
    Month = o.Month;
    Once = o.Once;
    FolderNode = o.FolderNode;
    ProgressText = o.ProgressText;
    LimBSize = o.LimBSize;
    LimBTSize = o.LimBTSize;
    LimBNumber = o.LimBNumber;
    LimSize = o.LimSize;
    LimTSize = o.LimTSize;
    LimNumber = o.LimNumber;
    EnableScript = o.EnableScript;
    EnableJava = o.EnableJava;
    LastStart = o.LastStart;
    LastEnd = o.LastEnd;
    SrvImg = o.SrvImg;
    FMGroup = o.FMGroup;
    FM3Lev = o.FM3Lev;
    LTranslate = o.LTranslate;
    LTMethod = o.LTMethod;
    pswMethod = o.pswMethod;
    FileTypes = o.FileTypes;
    RSrvsBx = o.RSrvsBx;
    RSrvsIn = o.RSrvsIn;
    RSrvsEx = o.RSrvsEx;
    RPathBx = o.RPathBx;
    RPathIn = o.RPathIn;
    RPathEx = o.RPathEx;
    RFileBx = o.RFileBx;
    RFileIn = o.RFileIn;
    RFileEx = o.RFileEx;
    RProtBx = o.RProtBx;
    RProt = o.RProt;
    S200 = o.S200;
    S304 = o.S304;
    S400 = o.S400;
    SErr = o.SErr;
    SAbr = o.SAbr;
    SPar = o.SPar;
    TrustedHosts = o.TrustedHosts;
    AdjustExtension = o.AdjustExtension;
    RenderScripts = o.RenderScripts;
    WarcWrite = o.WarcWrite;
    WarcStem = o.WarcStem;
    WarcMaxSize = o.WarcMaxSize;
    WarcCdx = o.WarcCdx;
    SessionEx = o.SessionEx;
    UserAgent = o.UserAgent;
    Headers = o.Headers;
    Robots = o.Robots;
}

// Resets the settings but leaves IID, Caption and URL as they are.
void TDClass::ResetToDefaults() {
    Img = "Yes";
    Lev = 1;
    Srv = "No";
    When = Hour = Minute = Weekday = Day = Month = 0;
    User.clear();
    Psw.clear();
    ThisWay = false;
    LimBSize = LimBTSize = LimBNumber = false;
    LimSize = 1000;
    LimTSize = 10000;
    LimNumber = 5000;
    EnableScript = true;
    EnableJava = true;
    SrvImg = true;
    FMGroup = 0;
    FM3Lev = 0;
    LTranslate = false;
    LTMethod = 0;
    Once = false;
    pswMethod = 0;
    // Each category is cleared to an empty record first, so flags and sizes return to their
    // defaults along with the factory extension list.
    for (int c = 0; c < ftCount; ++c) {
        FileTypes[c] = TFTRec{};
        FileTypes[c].Exts = FactoryExtensions(c);
    }
    RSrvsBx = RPathBx = RFileBx = RProtBx = 0;
    RSrvsIn.clear();
    RSrvsEx.clear();
    RPathIn.clear();
    RPathEx.clear();
    RFileIn.clear();
    RFileEx.clear();
    // RProt is -1 after a reset, whereas a Project read without the key gets 0.
    RProt = -1;
    TrustedHosts.clear();
    AdjustExtension = false;
    RenderScripts = false;
    WarcWrite = false;
    WarcStem.clear();
    WarcMaxSize = 0;
    WarcCdx = true;
    SessionEx = DefaultSessionExclude();
    UserAgent.clear();
    Headers.clear();
    Robots = false;
}

}  // namespace quarrow
