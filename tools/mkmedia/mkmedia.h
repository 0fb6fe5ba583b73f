// Writes setup files: a launcher image followed by an appended data block.
// Portable C++ (no Windows headers), so the same library serves the command-line tool and the tests.
#pragma once

#include "block_writer.h"
#include "blocked_runtime.h"
#include "description_reader.h"
#include "id_list.h"
#include "file_bytes.h"
#include "installer_defaults.h"
#include "launcher_rules.h"
#include "media_description.h"
#include "runtime_archive.h"
#include "setup_file.h"
#include "setup_reader.h"
#include "sha256.h"
#include "utf8.h"
