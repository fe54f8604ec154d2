#pragma once
// The Project templates ("Template.dat"): settings new Projects start from.
#include "projects/database.h"

#include <memory>
#include <string>
#include <vector>

namespace quarrow {

class TDClass;
class RegKey;

inline constexpr const char* kTemplateFile = "Template.dat";
inline constexpr const char* kTemplateTempFile = "Template.$$$";

// The template list, in order, and the index of the default template.
extern std::vector<std::unique_ptr<TDClass>> Templates;
extern int DTemplateIndex;

// A template list read from a file, apart from the program's own.
struct TemplateList {
    std::vector<std::unique_ptr<TDClass>> Items;
    int DefaultIndex = 0;  // "DTemplate" as written
};

// The file that holds the templates of dir now: "Template.dat", else
// "Template.$$$", else empty.
std::string TemplateFileIn(const std::string& dir);

// Reads the text of a template file into list; what could not be read is
// added to problems. No file is touched.
void ReadTemplateText(TemplateList& list, std::string text, std::vector<std::string>& problems);

// A template list as the template file holds it.
std::string TemplateText(const std::vector<std::unique_ptr<TDClass>>& templates, int defaultIndex);

// Reads the template file of dir ("Template.dat", else "Template.$$$").
// Returns false when neither exists. A file without templates gets one
// template with factory defaults; a default index outside the list means
// the first template. Problems are added to problems; a damaged file is
// copied aside first (read, when given, says what was read and found).
bool LoadTemplates(const std::string& dir, std::vector<std::string>* problems = nullptr,
                   StoredFileRead* read = nullptr);

// Without a template file: one template with factory defaults becomes the
// default; the values of the "Defaults" subkey of the settings key, when it
// exists, go into it and the subkey is deleted (the migration runs once).
void MigrateTemplates(RegKey& settingsKey);

// Loads the templates, or migrates them when there is no template file.
void LoadOrMigrateTemplates(const std::string& dir, RegKey& settingsKey, std::vector<std::string>* problems = nullptr);

// Writes text to "Template.$$$" and puts it in place of "Template.dat".
bool WriteTemplateText(const std::string& text, const std::string& dir);

// Writes the program's templates with WriteTemplateText. Processes that
// share the data directory save through TemplateFile (shared_files.h).
bool SaveTemplates(const std::string& dir);

// Makes the template at index the default one (DTemplateIndex, DefaultTemplate).
void SetDefaultTemplate(int index);

// Empties the list (tests and shutdown).
void ClearTemplates();

}  // namespace quarrow
