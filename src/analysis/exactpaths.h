#pragma once
// The two ways the difference of lists is worked out, for the checks of one against the other:
// boxes cut along the rules' boundaries (fast where rules overlap little), and the diagrams.
// Auto takes the boxes and falls back to the diagrams when the boxes pass their budget.

#include "analysis/exact.h"

namespace exactpaths {

enum class Path { Auto, Boxes, Diagrams };

// With Path::Boxes, a list too large for the boxes' budget is an error.
DiffResult Diff(const ACLList& a, const ACLList& b, Path path, const DiffOptions& options = {});
DiffResult Merge(const ACLList& a, const ACLList& b, const ACLList& merged, Path path,
                 const DiffOptions& options = {});

}  // namespace exactpaths
