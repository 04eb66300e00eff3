#pragma once

namespace vell {

class CommonDialog;
class Printer;
class Process;
class Screen;
class TextControl;
class WorkProgress;

// "&Imprimer..." and "&Choisir imprimante...": the common dialog's print
// and printer setup dialogs, and the printer.
class PrintCommands {
public:
    PrintCommands(TextControl &text, CommonDialog &dial, Screen &screen, Process &process, Printer &printer,
                  WorkProgress &progress)
        : text_(text), dial_(dial), screen_(screen), process_(process), printer_(printer), progress_(progress)
    {
    }

    // The whole text once per copy chosen, each copy on a page of its own,
    // in the text area's font. A cancelled dialog prints nothing. A long
    // print shows its progress; stopped, its document is dropped.
    void print();
    // The printer the next print goes to.
    void choosePrinter();

private:
    TextControl &text_;
    CommonDialog &dial_;
    Screen &screen_;
    Process &process_;
    Printer &printer_;
    WorkProgress &progress_;
};

} // namespace vell
