// The sections of the scenario chosen last, as its section graph gives them:
// where each is drawn, its title, capture image, story clock and urge level,
// and which answers to the scenario's choices lead to it. The situation screen
// loads the record (shell/SectionGraph.h); script choices and the skip to a
// start section read its requirements.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

struct SectionNode {
  int x = 0;
  int y = 0;
  // Per branch point, the option index the choice there must take, or -1.
  std::vector<int> requirements;
  std::string title;  // line breaks included
  ImageHandle captureImage = -1;
  int hour = 0;
  int minute = 0;
  int percent = 0;
};

// Section ids are bit numbers of the persistent table: 0..31.
constexpr int kSectionIdMin = 0;
constexpr int kSectionIdMax = 31;

// The graph of the scenario the situation screen was entered for last, by
// section id.
extern std::map<int, SectionNode> sectionNodes;

// The node of a section, or null when the graph holds none (no entry is made).
const SectionNode* FindSectionNode(int id);

// Empties the graph, releasing its capture images.
void ClearSectionNodes();

// The option that a section requires at a branch point (-1: any option), or
// nothing when the graph has no node for the section or the node no entry for
// that branch point.
std::optional<int> RequiredOption(int section, int branchPoint);

// The sections, in ascending id, that the given option at a branch point shuts
// out: those whose requirement there is another option. A node with no entry
// for that branch point does not depend on it.
std::vector<int> SectionsExcludedBy(int branchPoint, int option);
