// The report of the stand-in VM: what the launcher did with it.
//
// System properties: standin.report names the report file, standin.scenario the scenario file.
// The report is text, one "key=value" line each, in this order:
//   option=TEXT (each option in order)  classpath=ENTRY  main.class=NAME  arg=TEXT (each argument)
//   main.thread=ID  main.stack=BYTES  create.thread=ID
//   environment=NAME process=VALUE crt=VALUE ucrt=VALUE (each Java option variable as the VM's creation
//   found it in the process environment, in this library's C runtime and in ucrtbase.dll's, the C
//   runtime of real VMs; "(unset)" for none, "(not loaded)" without ucrtbase.dll)
//   commoncontrols=loaded or not loaded (whether comctl32.dll was in the process at the VM's creation)
//   the events in the order they happened: native=CLASS.NAME SIGNATURE, native.failed=...,
//   static=CLASS.FIELD=VALUE, field=CLASS.FIELD=VALUE, setProperty=KEY=VALUE, call=CLASS.NAME(ARGS),
//   exception.described=TEXT, startupPerformed.thread=ID (after each call of
//   com/zolta/Controller.startupPerformed: the calling thread), the scenario lines as they run
//   (scenario.KEY=VALUE), the results of scenario calls (result=..., result.exception=...) and the
//   faults of the caller and of natives (jni.fault=..., see caller_checks.h)
//   property=KEY=VALUE (all system properties at the time of writing, by key)
//   main.exception=TEXT (when main ends with an exception pending)  destroyed=true
// Text values are UTF-8 with CR and LF written as \r and \n; call arguments and field values are
// written as Java literals ("text" with escapes, null, true, 12, class NAME, [a, b]).
// The report is written when main is called, again at every later event, and at once at a fault.
#pragma once

#include <jni.h>

#include <string>

namespace standin_jvm {

struct MethodInfo;
struct Object;

// Values as Java literals: a value of that type ('L' for references), an object, a call's arguments.
std::string formatValue(const jvalue& value, char type);
std::string formatObject(const Object* object);
std::string formatArguments(const MethodInfo* method, const jvalue* arguments);

// Writes the report file, when standin.report names one.
void writeReport();
// An event, written once main has been called.
void record(std::string event);
// A fault of the caller, written at once.
void recordFault(const std::string& fault);

}  // namespace standin_jvm
