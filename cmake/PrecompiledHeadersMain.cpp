// The program that makes the precompiled header of programs (cmake/PrecompiledHeaders.cmake).
int main()
{
    return 0;
}
