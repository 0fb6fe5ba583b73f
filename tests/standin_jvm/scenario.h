// The scenario of the stand-in VM, named by the system property standin.scenario.
//
// The scenario file has one instruction a line, run in order after the report is first written:
//   throw=CLASS:MESSAGE  main ends with that exception pending (CLASS in '/' or '.' form)
//   wait=MS              sleeps
//   await=NAME           waits until the named event NAME is set (by another part of the process or
//                        another process; the event is made if it does not exist yet), at most 30 s,
//                        and records "scenario.await.timedOut=NAME" if it never was
//   exit=CODE            ends the process (through the "exit" hook when one was given)
//   call=CLASS.METHOD(ARGUMENTS)  calls a static method, usually a registered native, and records
//                        "result=CLASS.METHOD=VALUE" or "result.exception=CLASS.METHOD=TEXT". Arguments are
//                        literals: numbers, true, false, null, "text" (escapes \" \\ \n \r \t \0),
//                        class:NAME, and {literal, ...} for arrays; a "text" for a byte[] gives its bytes;
//                        for an Object parameter, {"text", ...} gives a String[] and a number an Integer;
//                        pattern:LENGTH:SEED gives a byte[] of that length whose bytes follow from SEED;
//                        $NAME gives the result kept as NAME. A result that is an array of more than 64
//                        primitive elements is recorded as its type and length only ("byte[100000]")
//   keep=NAME            keeps the result of the last call as NAME, for later calls' arguments
//   expect=LITERAL       compares the result of the last call with the literal (of the method's result
//                        type) and records "expect=same", or "expect=differs: ..." with the first
//                        element that differs or the lengths
//   fail=GetStringChars  the next GetStringChars fails as in a VM out of memory: null, with an
//                        OutOfMemoryError pending
//   window=MS            after MS milliseconds a thread of its own opens a visible top-level window,
//                        "standin window", as a Java program's first window; the scenario goes on at once
//   setValue=KEY\NAME=NUMBER  writes NUMBER as a 32-bit value NAME under HKEY_CURRENT_USER\KEY; "{pid}"
//                        in KEY or NAME stands for the process id
// and declarations, in force from the VM's creation on (the file is read then as well):
//   throwFrom=CLASS.METHOD=CLASS:MESSAGE  every call of that method of the class path (such as
//                        initFromLauncher, before main) is recorded and ends with that exception pending
//   remove=CLASS.METHOD  the class has no method of that name, as a class of another version may lack it
//   hold=PATH            the file (relative to the current directory) is opened for reading, shared only
//                        for reading, and held open until the process ends, as a VM holds its class path's jars
// Lines that begin with '#' and empty lines are skipped; an unknown instruction fails loudly.
#pragma once

#include <string>

namespace standin_jvm {

struct Env;
struct Object;

// The throwable of a "throw" instruction or a "throwFrom" declaration.
Object* scenarioThrowable(const std::string& text);
// The declarations, read when the VM is created.
void readScenarioDeclarations();
// The instructions, run when main is called.
void runScenario(Env* env);

}  // namespace standin_jvm
