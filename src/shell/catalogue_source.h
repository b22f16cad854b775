// Where the shell's sub-commands find the catalogue, and the catalogue read
// into memory: the record file's bytes and the disk index.
//
// By default the catalogue is the one of the user's package folder
// ($VOLARIX_HOME, else ~/volarix): the record file and index that its
// VX7-PGM.DTA names, on the drives of its volarix.cfg. --catalogue PATH
// names a record file NAME.DTA instead; its index NAME.DT2 lies beside it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/catalogue.h"
#include "common/parameters.h"
#include "platform/config.h"
#include "platform/drives.h"

namespace vx::shell {

// The machine and names of one catalogue.
struct CatalogueSource {
  MachineConfig config;
  std::unique_ptr<DriveTable> drives;
  Parameters params = Parameters::builtIn();
  std::string shown_name;  // the record file as the user knows it (host path)

  std::string recordFile() const;  // DOS names on the drives
  std::string indexFile() const;
  // The host files of the catalogue, there or not yet: record file, index,
  // the files of a change under way, the parameter file, and the image or
  // device that holds them where they lie on one. None is ever an output.
  std::vector<std::string> ownFiles() const;
};

// The package folder's catalogue, or the one at catalogue_path when it is
// not empty. Throws CommandError when the folder or its parameter file
// cannot be read, or the path names no possible catalogue.
// The package folder: $VOLARIX_HOME, else ~/volarix; a CommandError when
// neither can be told.
std::string packageFolder();

CatalogueSource locateCatalogue(const std::string& catalogue_path);

struct LoadedCatalogue {
  DiskIndex index;
  std::string records;  // the record file's bytes as they stand
  bool exists = false;  // false: neither file is there (a new catalogue)
  int record_count() const { return index.record_count; }
  // Record n (1-based) as it stands; NUL bytes past the end of the file.
  std::string recordBytes(int n) const;
};

enum class CatalogueUse {
  Read,    // read only; the lock, when free, is held while reading
  Change,  // to be changed: the lock is taken and held to the end of the run
};

// Reads the catalogue, after finishing a change a break cut off. A missing
// catalogue is an error unless it is to be changed (then an empty one is
// given); so is a damaged index, one record file without its index or the
// other way round, a record file shorter than its index says, and for a
// change a catalogue another program holds.
LoadedCatalogue loadCatalogue(CatalogueSource& source, CatalogueUse use);

}  // namespace vx::shell
