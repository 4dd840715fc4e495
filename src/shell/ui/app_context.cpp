/*
 * Keeps one process-wide flag that the program is ending; EndProgram sets it, then asks Qt's event
 * loop to quit.
 */
#include "shell/ui/app_context.h"

#include <QCoreApplication>
#include <atomic>

namespace tessaline {
namespace {
std::atomic<bool> ending{false};
}  // namespace

bool ProgramEnding() {
    return ending.load();
}

void ResetProgramEndingForTests() {
    ending = false;
}

void EndProgram() {
    ending = true;
    QCoreApplication::exit(0);
}

}  // namespace tessaline
