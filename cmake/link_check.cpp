// Linked with the whole of one library and only what it depends on: see
// vell_link_check in src/CMakeLists.txt.
int main()
{
    return 0;
}
