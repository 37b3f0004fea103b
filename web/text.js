// SPDX-License-Identifier: MIT
// Every sentence the page says, in one table: translate the page by
// translating this file. A sentence that names addresses or lines is a
// function of them. Elements of index.html that carry data-text="KEY" get
// the text of KEY when the page loads; a {NAME} in it stands for the
// element's part named NAME (data-slot), which keeps its place there.
const pageText = {
    language: 'en',
    title: 'pointer-by-value: a pointer passed by value',
    heading: 'pointer-by-value',
    intro: 'A small C++ program that shows, by printing memory addresses, what happens to a ' +
        'pointer handed to a function by value. It runs here, in your browser, compiled to ' +
        'WebAssembly: the addresses are those of this run. When it waits, type a number and ' +
        'press Enter.',
    terminalLabel: 'The program\'s terminal',
    inputLabel: 'Type for the program:',
    inputSend: 'Enter',
    sourceHeading: 'The source, as compiled',
    sourceLabel: 'The program\'s source, one line an item; the line in progress is marked',
    controlsLabel: 'Stepping through a run',
    stepThrough: 'Step through',
    previousStep: 'Previous step',
    nextStep: 'Next step',
    runToEnd: 'Run to the end',
    runAgain: 'Run it again',
    keys: 'Keys, when the terminal does not have the focus: → next step, ← previous step, ' +
        'End runs to the end. In the terminal, Tab or Esc moves the focus out of it.',
    pictureBefore: '1. Before the call (line 2)',
    pictureInside: '2. Inside testfunc (lines 4 and 5)',
    pictureAfter: '3. Back in main (line 7)',
    mainHolds: 'main\'s {newptr} holds',
    copyHeld: 'testfunc\'s {newptr} held',
    copyThen: 'then {address}',
    mainStillHolds: 'main\'s {newptr} still holds',
    intAt: 'int at {address}',
    copyGone: 'testfunc\'s copy is gone;',
    integerStays: 'its integer stays allocated.',

    // What the picture shows, said in words.
    pictureSaysNothing: 'The picture fills in as the program prints its lines.',
    pictureSaysBefore: (a) => `Before the call, main's newptr holds ${a}, the address of ` +
        `main's integer.`,
    pictureSaysInside: (a) => `Inside testfunc, main's newptr still holds ${a}, and ` +
        `testfunc's copy of it held ${a} too.`,
    pictureSaysChanged: (b) => `Then testfunc pointed its copy at its own integer, at ${b}.`,
    pictureSaysAfter: (a, b) => `Back in main, main's newptr still holds ${a}; testfunc's ` +
        `copy is gone, and its integer at ${b} stays allocated.`,

    // The status line.
    starting: 'Starting the program…',
    running: 'The program is running.',
    stepping: (step) => `Stepping through the run: step ${step}. The program is paused.`,
    replaying: (step, newest) => `Step ${step} of ${newest}, as it was recorded: the program ` +
        'itself does not run backwards. Next step shows the later steps again, then lets the ' +
        'program go on.',
    waitingForInput: 'The program is waiting for a number: type one in the terminal and press Enter.',
    ended: (status) => `The program ended with exit status ${status}.`,
    failed: (error) => `The program could not run: ${error}`,

    // What happened at a step, in plain words.
    start: 'The program starts: main is about to run its first statement.',
    allocationInMain: (address) => `new int in main allocates an integer at ${address}; ` +
        `main's newptr is set to that address.`,
    allocationInTestfunc: (address) => `new int in testfunc allocates a second integer, at ` +
        `${address}; testfunc keeps its address in own.`,
    call: (address) => `main calls testfunc(newptr). testfunc received a copy of main's ` +
        `pointer: its newptr holds ${address}, the same address.`,
    return: (address) => `testfunc returns 0. Its copy of the pointer is gone; main's newptr ` +
        `still holds ${address}.`,
    lineEnd: 'A line end reaches the terminal.',
    output: (text) => `"${text}" reaches the terminal.`,
    heldBack: (line) => `That text was written by line ${line}. The C library hands output to ` +
        'the terminal a line at a time, so it reaches the screen only now, at the line in ' +
        'progress.',
    read: 'main reads a number from standard input. Type one in the terminal and press Enter.',
    echoCut: (length, shown) => `The line is ${length.toLocaleString('en')} characters long: ` +
        `the terminal shows the first ${shown.toLocaleString('en')}, and the program gets all of them.`,
    exit: (status) => `main returns: the program ended with exit status ${status}.`,
};
