// The object stream as the Project database is read: a whole stream file
// read object by object until its end, folders with their children, older
// Projects outside folders; then the same text as clipboard text. What was
// read must survive a save: written and read again it reads back without
// problems, and once settled it writes the same text. Input: the stream file.
#include "projects/database.h"
#include "projects/folder.h"
#include "projects/object_stream.h"
#include "projects/project.h"
#include "support/fuzz_support.h"

#include <string>
#include <vector>

using namespace quarrow;

namespace {

// The stream over text in memory, typed like the file stream (the fuzzer
// saves and reads back many times a second; the file stream syncs each save).
class TMemoryStream : public TAnStream {
public:
    TMemoryStream() : TAnStream(true) {}
    explicit TMemoryStream(std::string text) : TAnStream(false) { SetInput(std::move(text), false); }
    using TAnStream::ReadObject;
    std::unique_ptr<TClass> ReadObject() override { return ReadTypedObject(); }
    void WriteObject(TClass& obj) override { WriteTypedObject(obj); }
    std::string Text() const { return Output(); }
};

// The loader's loop (database.cpp) over any stream.
void readTree(TAnStream& stream, ProjectTree& tree) {
    stream.SetLenientIntegers(true);
    if (stream.HasKey("ObjectsCount")) stream.ReadInteger("ObjectsCount");
    TDContainer* current = nullptr;
    while (!stream.AtEnd()) {
        std::unique_ptr<TClass> obj = stream.ReadObject();
        if (!obj) continue;
        if (auto folder = TakeAs<TDContainer>(obj)) {
            current = folder.get();
            tree.Folders.push_back(std::move(folder));
        } else if (auto project = TakeAs<TDClass>(obj)) {
            if (!current) {
                tree.Folders.push_back(std::make_unique<TDContainer>());
                current = tree.Folders.back().get();
                current->Caption = "Default";
            }
            current->AddChild(std::move(project));
        }
    }
}

std::string writeTree(const ProjectTree& tree) {
    TMemoryStream stream;
    stream.WriteInteger("ObjectsCount", tree.NodeCount());
    for (const auto& folder : tree.Folders) stream.WriteObject(*folder);
    return stream.Text();
}

// Reads a saved text back, which must succeed without problems, and saves it again.
std::string resave(const std::string& saved, int nodeCount) {
    ProjectTree tree;
    TMemoryStream stream(saved);
    readTree(stream, tree);
    FUZZ_CHECK(stream.Problems().empty());
    FUZZ_CHECK(tree.NodeCount() == nodeCount);
    return writeTree(tree);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseTemporaryHome();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string file = fuzz::ProcessTempDir() + "/" + kDatabaseFile;
    fuzz::WriteWholeFile(file, text);

    ProjectTree tree;
    {
        TNewStream stream(file, false);
        readTree(stream, tree);
        FUZZ_CHECK(stream.AtEnd());
    }

    // A Project read without a caption takes its address as it is; the
    // next load shortens it like any caption. After that one settling save,
    // saving and loading change nothing.
    const std::string settled = resave(writeTree(tree), tree.NodeCount());
    FUZZ_CHECK_EQUAL(resave(settled, tree.NodeCount()), settled);

    // Pasted Projects: the same format without the header line.
    if (TClpStream::LooksLikeObjectText(text)) {
        TClpStream clip(text);
        try {
            while (!clip.AtEnd()) clip.ReadObject();
        } catch (const EConvertError&) {
            // a bad number ends a paste
        }
    }
    return 0;
}
