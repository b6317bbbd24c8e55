// ctlsh: a command-line host for controls. It creates controls from the
// class registry and drives them as a script page would, one command a line
// from a script file or standard input:
//
//   new PROGID | new {CLSID}     creates a control; it becomes the current one
//   call MEMBER ARG...           invokes a method by name
//   get PROPERTY                 reads a property
//   put PROPERTY VALUE           writes a property
//   dispid N ARG...              invokes a method by DISPID
//   id MEMBER                    prints the member's DISPID
//   wait MS                      runs the event loop for MS milliseconds
//   until EVENT MS               runs it until EVENT fires (or prints timeout)
//   until-file "FILE" MS         runs it until FILE exists (or prints timeout)
//   grab "FILE" [X Y W H]        saves the current control's window (or the
//                                part of it at X, Y of W x H) as a PNG
//
// Results print as `= VALUE` (`=` alone for none) or `! ERROR`; events print
// as `event NAME ARG...` whenever they fire. Values are read and printed as
// script_values.h describes. Lines starting with '#' are comments.
#include <QApplication>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/automation.h"
#include "tools/ctlsh/control_host.h"

namespace {

namespace am = platform::automation;
namespace fs = std::filesystem;

// The control modules of the installation, loaded from the library folder
// beside the program's folder (the build tree and the install tree both
// have bin/ and lib/ side by side).
constexpr const char* kControlModules[] = {"libveltro.so", "libombrel.so"};

void load_installed_modules() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return;
    const fs::path lib = exe.parent_path().parent_path() / "lib";
    for (const char* name : kControlModules) {
        const fs::path path = lib / name;
        if (!fs::exists(path, ec)) continue;
        std::string error;
        if (!am::load_module(path.string(), &error)) {
            std::cerr << "ctlsh: " << error << '\n';
        }
    }
}

int usage() {
    std::cerr << "usage: ctlsh [--show] [--module PATH]... [SCRIPT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    bool show = false;
    std::vector<std::string> modules;
    std::string script;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--show") == 0) {
            show = true;
        } else if (std::strcmp(argv[i], "--module") == 0 && i + 1 < argc) {
            modules.emplace_back(argv[++i]);
        } else if (argv[i][0] == '-' || !script.empty()) {
            return usage();
        } else {
            script = argv[i];
        }
    }
    // Controls are made offscreen unless a person asks to see them.
    if (!show) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    for (const std::string& module : modules) {
        std::string error;
        if (!am::load_module(module, &error)) {
            std::cerr << "ctlsh: " << error << '\n';
            return 1;
        }
    }

    std::ifstream file;
    if (!script.empty()) {
        file.open(script);
        if (!file) {
            std::cerr << "ctlsh: cannot read " << script << '\n';
            return 1;
        }
    }
    std::istream& in = script.empty() ? std::cin : file;

    ctlsh::Printer printer(std::cout);
    {
        ctlsh::ControlHost host(printer, load_installed_modules);
        std::string line;
        while (std::getline(in, line))
            host.run(line);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
