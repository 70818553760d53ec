// A scenario's section graph ("ScenarioData/NodeData.txt") as the situation
// screen and the skip dialog show it: its loader into the section record
// (framework/SectionRecord.h), the cursor over its nodes and the details drawn
// below it.
#pragma once

#include <string>
#include <vector>

#include "framework/SectionRecord.h"
#include "platform/Platform.h"

// Every number of every brace group of a line, from the left: "{0},{-1}"
// gives 0, -1; "{}" and "{x}" give nothing; "{1 2}" gives 1, 2; "{--1}" 0.
std::vector<int> ParseRequirements(const std::string& line);

// Reads the chosen scenario's graph (fieldManager.scenarioFolder and
// branchDepth) into sectionNodes, emptied first. A missing file leaves the
// graph empty.
void LoadNodeData();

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
