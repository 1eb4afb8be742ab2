#include "app/start_options.h"

#include <QCommandLineParser>
#include <array>

namespace {

// The program's own options; help and version are added by the shared code.
// The trace options are taken out before the parse (controller/driver_trace.h);
// they are here for the help.
constexpr std::array<ProgramOption, 3> kOptions = {{
    {"trace", 0, "FILE", "Writes every driver call to FILE (the driver call trace)"},
    {"trace-json", 0, "", "Writes the driver call trace as JSON lines"},
    {"trace-no-polls", 0, "", "Leaves the readout polls out of the driver call trace"},
}};

constexpr ProgramInfo kProgram{
    .name = "stagetune",
    .summary =
        "Configures, tests, tunes and diagnoses the motion-controller board of a video\n"
        "measuring machine: the simulated board, unless a vendor's driver library is put\n"
        "first with LD_LIBRARY_PATH.",
    .options = kOptions,
    .epilogue =
        "Qt's own options (-platform, -style, ...) are passed on to Qt. SIGTERM, SIGINT\n"
        "and SIGHUP end the program as its close box does.",
};

// The options QGuiApplication and QApplication take out of the arguments
// themselves, and whether each takes a value.
struct QtOption {
    const char* name;
    bool takes_value;
};

// clang-format off
constexpr QtOption kQtOptions[] = {
    {"platform", true},   {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},     {"qmljsdebugger", true},      {"qwindowgeometry", true},
    {"qwindowicon", true}, {"qwindowtitle", true},      {"session", true},
    {"display", true},    {"geometry", true},           {"style", true},
    {"stylesheet", true}, {"reverse", false},           {"widgetcount", false},
    {"nograb", false},    {"dograb", false},            {"sync", false},
};
// clang-format on

QString ToQt(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void AddOptions(QCommandLineParser& parser) {
    for (const ProgramOption& option : AllOptions(kProgram)) {
        QStringList names;
        if (option.short_name != 0) names << QString(QChar(option.short_name));
        names << ToQt(option.name);
        parser.addOption(
            QCommandLineOption(names, ToQt(option.description), ToQt(option.value_name)));
    }
    for (const QtOption& option : kQtOptions) {
        QCommandLineOption passed(option.name, QString(), option.takes_value ? "value" : "");
        passed.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(passed);
    }
}

// The unknown option as it was typed ("-x", "--name"), found among the
// arguments by the name the parser reports.
std::string AsTyped(const QStringList& arguments, const QString& name) {
    for (const QString& argument : arguments.mid(1)) {
        const QString option = argument.section('=', 0, 0);
        if (option == "-" + name || option == "--" + name) return option.toStdString();
    }
    return "--" + name.toStdString();
}

// Qt's "Missing value after '--x'." as a problem of the shared usage line.
std::string Problem(const QString& error_text) {
    QString problem = error_text;
    if (problem.endsWith('.')) problem.chop(1);
    if (!problem.isEmpty()) problem[0] = problem[0].toLower();
    return problem.toStdString();
}

}  // namespace

const ProgramInfo& StagetuneProgram() { return kProgram; }

ParsedCommandLine ParseStartOptions(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    AddOptions(parser);

    ParsedCommandLine result;
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        result.error = unknown.isEmpty()
                           ? UsageError(kProgram.name, Problem(parser.errorText()))
                           : UnknownOptionError(kProgram.name, AsTyped(arguments, unknown[0]));
    } else if (!parser.positionalArguments().isEmpty()) {
        const std::string stray = parser.positionalArguments()[0].toStdString();
        result.error = UsageError(kProgram.name, "unexpected argument '" + stray + "'");
    } else {
        for (const ProgramOption& option : AllOptions(kProgram)) {
            const QString name = ToQt(option.name);
            if (parser.isSet(name)) {
                result.values[std::string(option.name)] = parser.value(name).toStdString();
            }
        }
    }
    result.DecideAction();
    return result;
}
