// The viewer's entry point: everything happens in WinMain.
int WinMain();

int main() { return WinMain(); }
