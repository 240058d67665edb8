#pragma once
// Every tool of the program, each added by its own library's
// Register<Tool>Tool(): the one list the window and the command line use.
class CToolRegistry;

void RegisterAllTools(CToolRegistry& tools);
