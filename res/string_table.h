#pragma once

#include <string>

// String resource `id` (UTF-8); empty when there is none.
std::string LoadResourceString(int id);
