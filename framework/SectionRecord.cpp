#include "framework/SectionRecord.h"

std::map<int, SectionNode> sectionNodes;

const SectionNode* FindSectionNode(int id) {
  auto it = sectionNodes.find(id);
  return it == sectionNodes.end() ? nullptr : &it->second;
}

void ClearSectionNodes() {
  // The graph is read anew on every entry of the situation screen; the old
  // capture images are held by nothing else once their nodes are gone.
  for (auto& [id, node] : sectionNodes) ReleaseHandle(node.captureImage);
  sectionNodes.clear();
}

std::optional<int> RequiredOption(int section, int branchPoint) {
  const SectionNode* node = FindSectionNode(section);
  if (!node || branchPoint < 0 || branchPoint >= static_cast<int>(node->requirements.size())) return std::nullopt;
  return node->requirements[static_cast<std::size_t>(branchPoint)];
}

std::vector<int> SectionsExcludedBy(int branchPoint, int option) {
  std::vector<int> excluded;
  for (const auto& [id, node] : sectionNodes) {
    if (branchPoint < 0 || branchPoint >= static_cast<int>(node.requirements.size())) continue;
    const int required = node.requirements[static_cast<std::size_t>(branchPoint)];
    if (required != -1 && required != option) excluded.push_back(id);
  }
  return excluded;
}
