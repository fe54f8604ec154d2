/*
 * Generates the roff manual page and the bash completion script from the help data of HelpCommands
 * and OverallHelpText, so both follow the --help texts. ManualPage writes fixed header and
 * environment sections around one subsection per command, passing every help text through roff for
 * escaping and the free-form closing texts through closingText. CompletionScript fills a bash
 * template with per-command flag and valued-option lists, the union of all valued options and the
 * command names.
 */
#include "cli/help_documents.h"

#include "cli/cli_options.h"

#include <QRegularExpression>

namespace quarrow::cli {

namespace {

// Text as the man format reads it: backslashes doubled, hyphens that could
// be read as breaking points of an option kept as minus signs, and a line
// that would start with a control character guarded.
QString roff(const QString& text) {
    // Backslashes are replaced before hyphens, since the other order would turn the backslash of
    // each inserted "\-" into "\e". E.g. "--home" becomes "\-\-home" and ".x" becomes "\&.x".
    QString out = text;
    out.replace('\\', "\\e");
    out.replace('-', "\\-");
    // A leading '.' or ''' would be read as a request line, so the zero-width "\&" is put before
    // it.
    if (out.startsWith('.') || out.startsWith('\'')) out.prepend("\\&");
    return out;
}

QString optionTerm(const HelpOption& o) {
    QStringList names;
    // One-letter names get one dash and longer ones two, so names o and output-dir with value DIR
    // give "\fB\-o\fR, \fB\-\-output\-dir\fR \fIDIR\fR".
    for (const QString& n : o.names) names << "\\fB" + roff((n.size() == 1 ? "-" : "--") + n) + "\\fR";
    QString term = names.join(", ");
    if (!o.valueName.isEmpty()) term += " \\fI" + roff(o.valueName) + "\\fR";
    return term;
}

// Paragraphs of the help's closing text; a line indented by two blanks
// starts a tagged paragraph whose body is the lines indented further.
QString closingText(const QString& text) {
    QString out;
    QString paragraph;
    // Joins the collected lines into one .PP paragraph; nothing collected makes no paragraph.
    const auto flush = [&] {
        if (!paragraph.isEmpty()) out += ".PP\n" + roff(paragraph.trimmed()) + "\n";
        paragraph.clear();
    };
    bool inTag = false;
    for (const QString& line : text.split('\n')) {
        // A blank line ends both a plain paragraph and a tagged one.
        if (line.trimmed().isEmpty()) {
            flush();
            inTag = false;
        } else if (line.startsWith("      ") && inTag) {
            out += roff(line.trimmed()) + "\n";
        } else if (line.startsWith("  ") && !line.startsWith("   ")) {
            flush();
            out += ".TP\n\\fB" + roff(line.trimmed()) + "\\fR\n";
            inTag = true;
        } else {
            // A plain line right after a tag body needs .PP to leave the tagged paragraph's
            // indent.
            if (inTag) {
                inTag = false;
                out += ".PP\n";
            }
            paragraph += line.trimmed() + " ";
        }
    }
    flush();
    return out;
}

// The overall help's paragraph that says what the program does.
QString programDescription() {
    // The text is split at blank lines and block 1, the second, is taken with whitespace
    // collapsed; value() gives an empty string when there is no second block.
    const QStringList paragraphs = OverallHelpText().split("\n\n");
    return paragraphs.value(1).simplified();
}

// withValue true picks options that take a value, false the flags, each name with its dashes,
// separated by single blanks.
QString joinedNames(const QList<HelpOption>& options, bool withValue) {
    QStringList names;
    for (const HelpOption& o : options)
        if (o.valueName.isEmpty() != withValue)
            for (const QString& n : o.names) names << (n.size() == 1 ? "-" : "--") + n;
    return names.join(' ');
}

}  // namespace

QString ManualPage() {
    // .nh: words such as file names and addresses are never hyphenated.
    QString page = ".TH QUARROW\\-CLI 1 \"\" \"Quarrow\" \"User Commands\"\n"
                   ".nh\n"
                   ".SH NAME\n"
                   "quarrow\\-cli \\- copy web sites without windows\n"
                   ".SH SYNOPSIS\n"
                   ".B quarrow\\-cli\n"
                   "[\\fB\\-\\-home\\fR \\fIDIR\\fR] \\fICOMMAND\\fR [\\fIoptions\\fR] [\\fIarguments\\fR]\n"
                   ".br\n"
                   ".B quarrow\\-cli\n"
                   "\\fICOMMAND\\fR \\fB\\-\\-help\\fR\n"
                   ".SH DESCRIPTION\n" +
                   roff(programDescription()) + "\n" +
                   ".PP\n"
                   "Every command takes \\fB\\-\\-home\\fR \\fIDIR\\fR (the data directory and settings file for "
                   "this run) and \\fB\\-\\-help\\fR.\n"
                   ".SH COMMANDS\n";
    // Commands come in the order HelpCommands gives them; the subsection title is the name plus
    // its synopsis, if it has one.
    for (const HelpCommand& c : HelpCommands()) {
        page += ".SS \"" + roff(c.name + (c.synopsis.isEmpty() ? QString() : " " + c.synopsis)) + "\"\n";
        page += roff(c.description) + "\n";
        for (const HelpOption& o : c.options) {
            // --home and --help are described once under DESCRIPTION, so every command's list
            // skips them.
            if (o.names.contains("home") || o.names.contains("help")) continue;
            page += ".TP\n" + optionTerm(o) + "\n" + roff(o.help) + "\n";
        }
        // Free-form closing text is converted paragraph by paragraph after the option list.
        if (!c.closing.isEmpty()) page += closingText(c.closing);
    }
    page += ".SH ENVIRONMENT\n"
            ".TP\n"
            ".B QUARROW_HOME\n"
            "The data directory (Projects, templates, site maps) and the place of the settings file, unless "
            "\\fB\\-\\-home\\fR is given. Without it, the XDG data location and configuration location are used, "
            "each with \"/Quarrow\" added.\n"
            ".SH SEE ALSO\n"
            ".BR wget (1),\n"
            ".BR curl (1)\n";
    return page;
}

QString CompletionScript() {
    const QList<HelpCommand> commands = HelpCommands();
    QStringList names;
    for (const HelpCommand& c : commands) names << c.name;
    QString cases;
    for (const HelpCommand& c : commands) {
        // Each command becomes one case arm setting the flags and valued lists the script offers
        // for it.
        cases += "        " + c.name + ")\n";
        cases += "            flags='" + joinedNames(c.options, false) + "'\n";
        cases += "            valued='" + joinedNames(c.options, true) + "'\n";
        cases += "            ;;\n";
    }
    QString script = R"BASH(# bash completion for quarrow-cli; made from its --help texts at build time.
_quarrow_cli() {
    local cur prev words cword
    if declare -F _get_comp_words_by_ref >/dev/null; then
        _get_comp_words_by_ref -n =: cur prev words cword
    else
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD-1]}
    fi
    COMPREPLY=()

    # The data directory the commands are asked about, and the command.
    local home=() command= i=1 positional=0
    while [ "$i" -lt "$cword" ]; do
        case ${words[i]} in
            --home) home=(--home "${words[i+1]}"); i=$((i + 1)) ;;
            --home=*) home=("${words[i]}") ;;
            @VALUED@) i=$((i + 1)) ;;  # an option and its value
            -*) ;;
            *) if [ -z "$command" ]; then command=${words[i]}; else positional=$((positional + 1)); fi ;;
        esac
        i=$((i + 1))
    done

    local flags valued
    case $command in
@CASES@        *)
            flags='--home --help -h'
            valued='--home'
            ;;
    esac

    # The value of an option.
    case " $valued " in
        *" $prev "*)
            case $prev in
                --home|-o|--output-dir) COMPREPLY=($(compgen -d -- "$cur")) ;;
                --span) COMPREPLY=($(compgen -W 'server domain all' -- "$cur")) ;;
                --translate) COMPREPLY=($(compgen -W 'online offline none' -- "$cur")) ;;
                --robots) COMPREPLY=($(compgen -W 'on off' -- "$cur")) ;;
                --suspend-file|--load-cookies|--save-cookies|--warc-file) COMPREPLY=($(compgen -f -- "$cur")) ;;
            esac
            return 0
            ;;
    esac
    if [ -z "$command" ]; then
        COMPREPLY=($(compgen -W '@COMMANDS@ help --home --help' -- "$cur"))
        return 0
    fi
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$flags $valued" -- "$cur"))
        return 0
    fi

    # Arguments: Projects, their keys, files.
    local candidates=() line
    case $command in
        show|set|start)
            if [ "$positional" -eq 0 ] || [ "$command" = start ]; then
                while IFS= read -r line; do candidates+=("$line"); done \
                    < <(quarrow-cli "${home[@]}" list --names 2>/dev/null)
            elif [ "$command" = set ]; then
                while IFS= read -r line; do candidates+=("$line="); done \
                    < <(quarrow-cli show --keys 2>/dev/null)
                compopt -o nospace 2>/dev/null
            else
                while IFS= read -r line; do candidates+=("$line"); done \
                    < <(quarrow-cli show --keys 2>/dev/null)
            fi
            ;;
        resume) COMPREPLY=($(compgen -f -- "$cur")); return 0 ;;
        help) [ "$positional" -eq 0 ] && COMPREPLY=($(compgen -W '@COMMANDS@' -- "$cur")); return 0 ;;
    esac
    local candidate
    for candidate in "${candidates[@]}"; do
        [[ $candidate == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$candidate")")
    done
    if declare -F __ltrim_colon_completions >/dev/null; then __ltrim_colon_completions "$cur"; fi
    return 0
}
complete -F _quarrow_cli quarrow-cli
)BASH";
    // The union of all commands' valued options, each once, becomes the pattern of options whose
    // next word is skipped while looking for the command; --home is left out because the script
    // handles it in its own arms before that pattern.
    QStringList valued;
    for (const HelpCommand& c : commands)
        for (const QString& name : joinedNames(c.options, true).split(' '))
            if (name != "--home" && !valued.contains(name)) valued << name;
    // QString::replace changes every occurrence, so both @COMMANDS@ places are filled.
    script.replace("@VALUED@", valued.join('|'));
    script.replace("@CASES@", cases);
    script.replace("@COMMANDS@", names.join(' '));
    return script;
}

}  // namespace quarrow::cli
