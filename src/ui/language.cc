/*
 * Reads the language code from the language file beside the program, then each control's caption
 * and tooltip from that code's section. Each key is built from the control's name, its array index
 * if it has one, and its tag. A missing, empty or "0" entry keeps the control's text and is
 * written back. Language 1031 writes the design caption; any other language writes the placeholder
 * "0".
 */
#include "ui/language.h"

#include "errors/trap.h"
#include "platform/text.h"
#include "settings/identity.h"
#include "settings/ini.h"

namespace tolvane {
namespace {

const char* const kDesignLanguage = "1031";

// "0" is the placeholder this pass writes, so it counts as no text.
bool CarriesText(const std::string& value) { return !value.empty() && value != "0"; }

// A name shared with any other control marks an array member; each call scans every control.
bool IsArrayMember(const std::vector<Control>& controls, size_t i) {
  for (size_t j = 0; j < controls.size(); ++j)
    if (j != i && controls[j].name == controls[i].name) return true;
  return false;
}

bool HasCaptionEntry(const Control& c) {
  std::string cls = text::Upper(c.class_name);
  return cls == "LABEL" || cls == "COMMANDBUTTON" || cls == "CHECKBOX";
}

}  // namespace

std::string LanguageFilePath() { return ProgramFolder() + Sep() + ExecutableName() + ".ini"; }

std::string GetLanguage() {
  std::string result;
  Trap trap("GetLanguage");
  std::string value;
  trap.Step([&] { value = LoadIniString("Language", "Language", LanguageFilePath(), false); });
  if (trap.Test([&] { return value.empty(); })) {
    // A missing or empty entry is written as the design language, so later runs read 1031 from the
    // file.
    trap.Step([&] { SaveIni(IniText(kDesignLanguage), "Language", "Language", LanguageFilePath()); });
    result = kDesignLanguage;
    return result;
  }
  result = value;
  return result;
}

void LoadToolTipTexts(std::vector<Control>& controls) {
  const std::string lang = GetLanguage();
  const std::string file = LanguageFilePath();
  for (size_t i = 0; i < controls.size(); ++i) {
    Control& c = controls[i];
    const bool member = IsArrayMember(controls, i);
    // A failure only ends the work on this control, without a report.
    Trap::Quietly([&] {
      // Key stem is name, then the index only for array members, then "_" and the tag: member "Ok"
      // with index 2 and tag "x" gives "Ok2_x".
      const std::string s = c.name + (member ? text::Decimal(c.index) : std::string()) + "_" + c.tag;
      if (HasCaptionEntry(c)) {
        const std::string key = "Caption_" + s;
        std::string value = LoadIniString(lang, key, file, false);
        if (CarriesText(value))
          c.caption = value;
        else
          SaveIni(IniText(lang != kDesignLanguage ? "0" : c.caption), lang, key, file);
        if (c.help_number != 0) {
          // A help number outside 1..100 fails. That ends the work on this control only, so its
          // tooltip is left unread.
          if (c.help_number < 1 || c.help_number > 100) RaiseSubscriptOutOfRange();
          const std::string help_key = "Help" + text::Decimal(c.help_number);
          if (!CarriesText(LoadIniString(lang, help_key, file, false))) SaveIni(IniText("0"), lang, help_key, file);
        }
      }
      // A tag containing NOTTT in any case gets no tooltip entry.
      if (text::Upper(c.tag).find("NOTTT") == std::string::npos) {
        const std::string key = "TTT_" + s;
        std::string value = LoadIniString(lang, key, file, false);
        if (CarriesText(value))
          c.tooltip = value;
        else
          SaveIni(IniText("0"), lang, key, file);
      }
    });
  }
}

}  // namespace tolvane
