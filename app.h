// App: the main object bound to the page, and the start-up of the program.
#pragma once

#include <string>

#include "backend/common/status.h"

namespace dagamora {

class MethodRegistry;

class App {
 public:
  // Returns "Hello <name>, It's show time!".
  Result<std::string> Greet(std::string name);

  // Binds Greet under "main.App.Greet".
  void Register(MethodRegistry& registry);
};

// Runs the whole program: database, services, print bridge, window.
// Returns the process exit status.
int RunApplication();

}  // namespace dagamora
