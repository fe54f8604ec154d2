#pragma once
// The Project templates ("Template.dat"): settings new Projects start from.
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

// Reads the template file of dir ("Template.dat", else "Template.$$$").
// Returns false when neither exists. A file without templates gets one
// template with factory defaults; a default index outside the list means
// the first template. Problems are added to problems.
bool LoadTemplates(const std::string& dir, std::vector<std::string>* problems = nullptr);

// Without a template file: one template with factory defaults becomes the
// default; the values of the "Defaults" subkey of the settings key, when it
// exists, go into it and the subkey is deleted (the migration runs once).
void MigrateTemplates(RegKey& settingsKey);

// Loads the templates, or migrates them when there is no template file.
void LoadOrMigrateTemplates(const std::string& dir, RegKey& settingsKey, std::vector<std::string>* problems = nullptr);

// Writes "Template.$$$" and puts it in place of "Template.dat".
bool SaveTemplates(const std::string& dir);

// Makes the template at index the default one (DTemplateIndex, DefaultTemplate).
void SetDefaultTemplate(int index);

// Empties the list (tests and shutdown).
void ClearTemplates();

}  // namespace quarrow
