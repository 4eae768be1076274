// The pull-down main menu.
#pragma once

void runMainMenu();
