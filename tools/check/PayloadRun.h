#pragma once
// The steps every payload check runs, for tarvo-check and tarvo alike: the
// payload read from the command line's inputs, the plan's findings printed,
// the files made for the installer written to a staging folder.
#include <stdio.h>

#include <string>
#include <vector>

#include "tools/check/PayloadPlan.h"

// inputs: one folder (the payload), one setup.dat (checked alone), or files
// named after their file names. False, with problem, when a folder cannot
// be read.
bool CollectPayload(const std::vector<std::string>& inputs, std::vector<PayloadFile>& files, bool& scriptOnly,
                    std::string& problem);

// Errors and warnings to standard error ("setup.dat:12: error: ...", then
// "  fix: ..."), notes to out, then a count line headed by tool. The number
// of errors.
int PrintPlanFindings(const PayloadPlan& plan, const char* tool, FILE* out);

// The files the plan made, into stage (made when missing), and
// stage/pack.list: "entry name|path of the file to pack" per entry in
// packing order. False when stage cannot be written.
bool WriteStage(const std::string& stage, const PayloadPlan& plan);

// Where each planned entry is to be read from: its own file, or the one
// WriteStage made for it in stage.
std::string StagedSource(const std::string& stage, const PlannedEntry& entry);

// A banner the JPEG decoder refuses ends the process with exit code 1, as
// an error of the build ("setup.jpg: error: ..."), before anything is written.
void StopOnRefusedBanner();

// Why number is no code page an installer's text can be written in.
std::string CodePageRefusal(int number);
