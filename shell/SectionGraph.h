// A scenario's section graph ("ScenarioData/NodeData.txt"): where each
// section is drawn, which answers to the scenario's choices lead to it, its
// title, capture image, story clock and urge level.
#pragma once

#include <map>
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

// Every number of every brace group of a line, from the left: "{0},{-1}"
// gives 0, -1; "{}" and "{x}" give nothing; "{1 2}" gives 1, 2; "{--1}" 0.
std::vector<int> ParseRequirements(const std::string& line);

// Reads the chosen scenario's graph (fieldManager.scenarioFolder and
// branchDepth) into sectionNodes, emptied first. A missing file leaves the
// graph empty.
void LoadNodeData();

// The node of a section, or null when the graph holds none (no entry is made).
const SectionNode* FindSectionNode(int id);

// The section cursor of the situation screen and the skip dialog: the first of
// Up, Down, Left, Right triggered this frame moves it to the nearest node that
// way (Up/Down: the nearest row, then the nearest node of it horizontally;
// Left/Right: within the cursor's row), with the cursor sound when it moves.
// Returns the new cursor (unchanged when no key moved it).
int StepSectionCursor(int cursor);

// Whether a section of the scenario chosen last (fieldManager.scenarioId) has
// been reached: its bit (section & 31) in the scenario's first persistent
// value. False for a scenario id outside the table.
bool IsSectionReached(int section);

// The colour of a section's urge percentage: red from 100, coral from 80,
// orange from 65, gold from 50, green below.
unsigned int SectionPercentColour(int percent);

// The details of the section under the cursor, below the graph: for a reached
// section its title, capture image, story clock and percentage; otherwise
// "?????" and the picture of a missing capture.
void DrawSectionDetails(const SectionNode& node, bool reached, FontHandle font, ImageHandle noCaptureImage);

// Empties the graph, releasing its capture images.
void ClearSectionNodes();
